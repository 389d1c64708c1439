// The three per-pixel routines in isolation: one thread, a 1920 x 1080
// output from a picture of the same size, the stand-in host's bilinear
// sampler. The line blur is measured on a short path (1 sample), a middle one
// (8) and a long one (16, no square root): a centre that moves by 0.5, 10 or
// 30 pixels between the two shutter times while "Floating Center" is off
// moves every source position by that much.
#include "bench/BenchInput.h"
#include "bench/PixelLoop.h"
#include "bench/Registration.h"
#include "bench/RoutineContext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace ornavel::bench {

namespace {

    constexpr int32_t kFlower = 6;
    constexpr int32_t kWheel = 2;
    constexpr ShutterValues kOpen { 960, 540, 20, 30 }; // centre, "Size" 20, "Rotation" 30

    ShutterValues Moved(double dx) { return { kOpen.cx + dx, kOpen.cy, kOpen.size, kOpen.angle }; }
    ShutterValues Grown(double size) { return { kOpen.cx, kOpen.cy, size, kOpen.angle }; }

    // The real sampler, counting its calls on the way.
    template <typename Pixel> struct CountingSampler {
        static inline SampleFunction<Pixel> real = nullptr;
        static inline uint64_t calls = 0;
        static HostError Sample(
            HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, Pixel* out)
        {
            ++calls;
            return real(effect, x, y, params, out);
        }
    };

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
        using Counting = CountingSampler<Pixel>;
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
        add("still", RoutineKind::Still, { kFlower, false, kOpen, kOpen, false });
        add("line1", RoutineKind::LineBlur, { kFlower, false, kOpen, Moved(0.5), true });
        add("line8", RoutineKind::LineBlur, { kFlower, false, kOpen, Moved(10), true });
        add("line16", RoutineKind::LineBlur, { kFlower, false, kOpen, Moved(30), true });
        // "Flower" blurs a size change along straight paths; "Wheel" takes the
        // steps, and its still frame is what each of them is set against.
        add("step", RoutineKind::StepBlur, { kWheel, false, kOpen, Grown(22), true });
        add("still_wheel", RoutineKind::Still, { kWheel, false, kOpen, kOpen, false });
    }

} // namespace

void RegisterRoutineBenchmarks()
{
    RegisterForDepth<Pixel8>();
    RegisterForDepth<Pixel16>();
    RegisterForDepth<PixelFloat>();
}

} // namespace ornavel::bench
