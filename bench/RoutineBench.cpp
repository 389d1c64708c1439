// The three per-pixel routines in isolation: one thread, a 1920 x 1080
// output from a picture of the same size, the stand-in host's bilinear
// sampler, on the frames of RoutineFrames.
#include "bench/BenchInput.h"
#include "bench/PixelLoop.h"
#include "bench/Registration.h"
#include "bench/RoutineContext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace ornavel::bench {

namespace {

    template <typename Pixel> void RunRoutine(benchmark::State& state, RoutineKind kind, RoutineSetup setup)
    {
        minihost::HostWorld input = MakePicture<Pixel>(kFrameWidth, kFrameHeight);
        minihost::HostWorld output(kFrameWidth, kFrameHeight, minihost::kDepthOf<Pixel>);
        CallInfo callInfo = RoutineCallInfo(input.world());
        FramePlan<Pixel> plan;
        PlanRoutineFrame(plan, callInfo, input.world(), setup);
        if (plan.kind != kind) {
            state.SkipWithError("frame setup chose another routine for this frame");
            return;
        }
        SampleContext<Pixel>& context = plan.sample;
        const minihost::PixelRoutine<Pixel> routine = plan.routine;

        // One pass with a counting sampler: every call must succeed, and the
        // count gives the samples per pixel this setup really takes.
        using Counting = SamplerCallCounter<Pixel>;
        Counting::real = context.sampleFunction;
        Counting::calls = 0;
        context.sampleFunction = &Counting::Sample;
        const HostError error = VisitEveryPixel(routine, &context, output);
        context.sampleFunction = Counting::real;
        if (error != kHostErrNone) {
            state.SkipWithError("a sampling call failed");
            return;
        }
        const double pixels = double(kFrameWidth) * kFrameHeight;
        const double samplesPerPixel = double(Counting::calls) / pixels;

        for (auto _ : state) {
            benchmark::DoNotOptimize(VisitEveryPixel(routine, &context, output));
            benchmark::ClobberMemory();
        }
        state.counters["samples_per_px"] = samplesPerPixel;
        state.counters["per_px"] = benchmark::Counter(
            pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["per_sample"] = benchmark::Counter(pixels * samplesPerPixel,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    template <typename Pixel> void RegisterForDepth()
    {
        const std::string depth = DepthLabel<Pixel>();
        const auto add = [&](const std::string& name, RoutineKind kind, RoutineSetup setup) {
            benchmark::RegisterBenchmark(("routine/" + name + "/" + depth).c_str(),
                [kind, setup](benchmark::State& state) { RunRoutine<Pixel>(state, kind, setup); })
                ->Unit(benchmark::kMillisecond);
        };
        for (const RoutineFrame& frame : RoutineFrames(kFrameWidth, kFrameHeight))
            add(frame.name, frame.kind, frame.setup);
    }

} // namespace

void RegisterRoutineBenchmarks()
{
    RegisterForDepth<Pixel8>();
    RegisterForDepth<Pixel16>();
    RegisterForDepth<PixelFloat>();
}

} // namespace ornavel::bench
