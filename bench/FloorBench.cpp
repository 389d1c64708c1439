// The floor the still routine is measured against, on the same frame, the
// same thread and the same sampler: a rotated lookup with one sample per
// pixel, and a plain copy of the frame.
#include "bench/BenchInput.h"
#include "bench/PixelLoop.h"
#include "bench/Registration.h"
#include "bench/RotatedLookup.h"

#include "minihost/Sampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

namespace ornavel::bench {

namespace {

    void CountPixels(benchmark::State& state)
    {
        state.counters["per_px"] = benchmark::Counter(double(kFrameWidth) * kFrameHeight,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    template <typename Pixel> void RunLookup(benchmark::State& state)
    {
        minihost::HostWorld input = MakePicture<Pixel>(kFrameWidth, kFrameHeight);
        minihost::HostWorld output(kFrameWidth, kFrameHeight, minihost::kDepthOf<Pixel>);
        // Turned by the still benchmarks' "Rotation" of 30 degrees (and the
        // module's half turn), about the middle of the picture.
        const double theta = (30.0 + 180.0) * -0.017453292519943295;
        LookupContext<Pixel> context { std::cos(theta), std::sin(theta), 0.5 * kFrameWidth,
            0.5 * kFrameHeight, 65536.0, 65536.0, nullptr, {}, minihost::SubpixelSampler<Pixel>() };
        context.samplingParams.sourceWorld = &input.world();
        if (VisitEveryPixel(&RotatedLookup<Pixel>, &context, output) != kHostErrNone) {
            state.SkipWithError("a sampling call failed");
            return;
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(VisitEveryPixel(&RotatedLookup<Pixel>, &context, output));
            benchmark::ClobberMemory();
        }
        CountPixels(state);
    }

    template <typename Pixel> void RunCopy(benchmark::State& state)
    {
        const minihost::HostWorld input = MakePicture<Pixel>(kFrameWidth, kFrameHeight);
        minihost::HostWorld output(kFrameWidth, kFrameHeight, minihost::kDepthOf<Pixel>);
        const size_t bytes = size_t(input.world().rowBytes) * size_t(kFrameHeight);
        for (auto _ : state) {
            std::memcpy(output.world().data, input.world().data, bytes);
            benchmark::ClobberMemory();
        }
        CountPixels(state);
    }

    template <typename Pixel> void RegisterForDepth()
    {
        const std::string depth = DepthLabel<Pixel>();
        benchmark::RegisterBenchmark(("floor/lookup/" + depth).c_str(), RunLookup<Pixel>)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("floor/copy/" + depth).c_str(), RunCopy<Pixel>)
            ->Unit(benchmark::kMillisecond);
    }

} // namespace

void RegisterFloorBenchmarks()
{
    RegisterForDepth<Pixel8>();
    RegisterForDepth<Pixel16>();
    RegisterForDepth<PixelFloat>();
}

} // namespace ornavel::bench
