// The floor the still routine is measured against, on the same frame, the
// same thread and the same sampler: a rotated lookup with one sample per
// pixel, and a plain copy of the frame.
#include "bench/BenchInput.h"
#include "bench/PixelLoop.h"
#include "bench/Registration.h"
#include "bench/RotatedLookup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace ornavel::bench {

namespace {

    void CountPixels(benchmark::State& state)
    {
        // The rate counts the frame's 2,073,600 pixels once per iteration, and kInvert turns
        // pixels per second into seconds per pixel: a frame of 2.0736 ms reads as 1 ns.
        state.counters["per_px"] = benchmark::Counter(double(kFrameWidth) * kFrameHeight,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    template <typename Pixel> void RunLookup(benchmark::State& state)
    {
        minihost::HostWorld input = MakePicture<Pixel>(kFrameWidth, kFrameHeight);
        minihost::HostWorld output(kFrameWidth, kFrameHeight, minihost::kDepthOf<Pixel>);
        LookupContext<Pixel> context = FloorLookup<Pixel>(input.world());
        // One untimed pass checks the OR of all the routine's results, so the timed loop needs no
        // error branch. SkipWithError must be followed by a return before the loop.
        if (VisitEveryPixel(&RotatedLookup<Pixel>, &context, output) != kHostErrNone) {
            state.SkipWithError("a sampling call failed");
            return;
        }
        for (auto _ : state) {
            // Consuming the result and clobbering memory keep the compiler from dropping the pass
            // as unused work.
            benchmark::DoNotOptimize(VisitEveryPixel(&RotatedLookup<Pixel>, &context, output));
            benchmark::ClobberMemory();
        }
        CountPixels(state);
    }

    template <typename Pixel> void RunCopy(benchmark::State& state)
    {
        const minihost::HostWorld input = MakePicture<Pixel>(kFrameWidth, kFrameHeight);
        minihost::HostWorld output(kFrameWidth, kFrameHeight, minihost::kDepthOf<Pixel>);
        // rowBytes is the distance between rows, so any padding is copied too. One block fits both
        // worlds because they share size and depth.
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
        // Names end in the depth, as in floor/lookup/8. No thread argument is set, since both
        // loops run on the calling thread.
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
