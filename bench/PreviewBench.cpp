// The preview's latency: from a parameter change, as the page sends it (a
// JSON body), to the encoded image bytes the server answers with. The
// built-in 1920 x 1080 test pattern on all cores; "Rotation" changes with
// every request, so no frame is the one before. Drafts are JPEG of the
// input downsampled by the host, full frames JPEG at full size, exact frames
// the PNG `ornavel render` writes.
#include "bench/Registration.h"

#include "PreviewRenderer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace ornavel::bench {

namespace {
    void RunPreview(benchmark::State& state, cli::FrameQuality quality)
    {
        cli::PreviewOptions options;
        options.render.pluginPath = ORNAVEL_MODULE_PATH;
        cli::PreviewRenderer renderer(options);
        nlohmann::json body = { { "frame", 0 },
            { "settings", { { "version", 1 }, { "size", 20.0 }, { "mirroring", "Fish Head" } } } };
        double rotation = 0.0;
        size_t bytes = 0;
        // The first render also starts the host's threads.
        renderer.Render(renderer.ReadFrameLook(body), quality);
        for (auto _ : state) {
            rotation += 1.5;
            body["settings"]["rotation"] = rotation;
            const std::optional<std::string> image = renderer.Render(renderer.ReadFrameLook(body), quality);
            bytes = image ? image->size() : 0;
            benchmark::DoNotOptimize(bytes);
        }
        state.counters["bytes"] = double(bytes);
    }
} // namespace

void RegisterPreviewBenchmarks()
{
    const struct {
        const char* name;
        cli::FrameQuality quality;
    } qualities[] = { { "preview/draft", cli::FrameQuality::Draft },
        { "preview/full", cli::FrameQuality::Full }, { "preview/exact", cli::FrameQuality::Exact } };
    for (const auto& quality : qualities)
        benchmark::RegisterBenchmark(
            quality.name, [q = quality.quality](benchmark::State& state) { RunPreview(state, q); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

} // namespace ornavel::bench
