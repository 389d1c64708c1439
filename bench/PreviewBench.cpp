// The preview's latency: from a parameter change, as the page sends it (a
// JSON body), to the encoded image bytes the server answers with. The
// built-in 1920 x 1080 test pattern on all cores, and the same pattern at
// 3840 x 2160 from a PNG file; "Rotation" changes with every request, so
// no frame is the one before. Drafts are JPEG of the
// input downsampled by the host, full frames JPEG at full size, exact frames
// the PNG `ornavel render` writes.
#include "bench/Registration.h"

#include "PreviewRenderer.h"

#include "ImageFile.h"
#include "TestPattern.h"
#include "WorldConversion.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ornavel::bench {

namespace {
    // The test pattern at 3840 x 2160 as a PNG file, written once and
    // removed when the benchmarks end.
    const std::string& Input4k()
    {
        struct File {
            std::string path = (std::filesystem::temp_directory_path()
                / ("ornavel-bench-4k-" + std::to_string(getpid()) + ".png"))
                                   .string();
            File()
            {
                std::ofstream(path, std::ios::binary) << cli::EncodeImageFile("pattern.png",
                    cli::FileToWorld(cli::MakeTestPattern(3840, 2160), minihost::Depth::Bits8));
            }
            ~File() { std::filesystem::remove(path); }
        };
        static const File file;
        return file.path;
    }

    void RunPreview(benchmark::State& state, cli::FrameQuality quality, bool large)
    {
        cli::PreviewOptions options;
        options.render.pluginPath = ORNAVEL_MODULE_PATH;
        if (large)
            options.render.inputPath = Input4k();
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
        bool large;
    } qualities[] = { { "preview/draft", cli::FrameQuality::Draft, false },
        { "preview/full", cli::FrameQuality::Full, false },
        { "preview/exact", cli::FrameQuality::Exact, false },
        { "preview/draft-4k", cli::FrameQuality::Draft, true },
        { "preview/full-4k", cli::FrameQuality::Full, true } };
    for (const auto& quality : qualities)
        benchmark::RegisterBenchmark(quality.name,
            [q = quality.quality, large = quality.large](
                benchmark::State& state) { RunPreview(state, q, large); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

} // namespace ornavel::bench
