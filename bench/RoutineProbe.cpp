// A small frame for counting instructions: one of the per-pixel benchmarks'
// frames (RoutineFrames) over a 320 x 180 output from a picture of that size,
// at the depth named on the command line ("8", "16" or "float"), or the
// floor's rotated lookup on the same picture (frame "lookup"). The
// per-pixel work runs inside RunFrame alone, so an instruction counter can be
// limited to it. Prints the number of pixels and of sampler calls.
#include "bench/BenchInput.h"
#include "bench/PixelLoop.h"
#include "bench/RotatedLookup.h"
#include "bench/RoutineContext.h"

#include "mapping/PixelRoutines.h"

#include <cstdio>
#include <string>

namespace ornavel::bench {

namespace {

    constexpr int32_t kProbeWidth = 320;
    constexpr int32_t kProbeHeight = 180;

    template <typename Pixel>
    [[gnu::noinline]] HostError RunFrame(
        minihost::PixelRoutine<Pixel> routine, void* context, minihost::HostWorld& output)
    {
        return VisitEveryPixel(routine, context, output);
    }

    // The floor benchmark's lookup, turned as the frames are, about the middle.
    template <typename Pixel> int ProbeLookup()
    {
        minihost::HostWorld input = MakePicture<Pixel>(kProbeWidth, kProbeHeight);
        minihost::HostWorld output(kProbeWidth, kProbeHeight, minihost::kDepthOf<Pixel>);
        LookupContext<Pixel> context = FloorLookup<Pixel>(input.world());
        if (RunFrame(&RotatedLookup<Pixel>, &context, output) != kHostErrNone) {
            std::fprintf(stderr, "a sampling call failed\n");
            return 1;
        }
        std::printf("%d %d\n", kProbeWidth * kProbeHeight, kProbeWidth * kProbeHeight);
        return 0;
    }

    template <typename Pixel> int Probe(const RoutineFrame& frame)
    {
        minihost::HostWorld input = MakePicture<Pixel>(kProbeWidth, kProbeHeight);
        minihost::HostWorld output(kProbeWidth, kProbeHeight, minihost::kDepthOf<Pixel>);
        CallInfo callInfo = RoutineCallInfo(input.world());
        FramePlan<Pixel> plan;
        PlanRoutineFrame(plan, callInfo, input.world(), frame.setup);
        if (plan.kind != frame.kind) {
            std::fprintf(stderr, "frame setup chose another routine for this frame\n");
            return 1;
        }
        if (RunFrame(plan.routine, &plan.sample, output) != kHostErrNone) {
            std::fprintf(stderr, "a sampling call failed\n");
            return 1;
        }
        using Counter = SamplerCallCounter<Pixel>;
        Counter::real = plan.sample.sampleFunction;
        plan.sample.sampleFunction = &Counter::Sample;
        VisitEveryPixel(plan.routine, &plan.sample, output);
        std::printf("%d %llu\n", kProbeWidth * kProbeHeight, static_cast<unsigned long long>(Counter::calls));
        return 0;
    }

    template <typename Pixel> int ProbeFrame(const std::string& name)
    {
        if (name == "lookup")
            return ProbeLookup<Pixel>();
        for (const RoutineFrame& frame : RoutineFrames(kProbeWidth, kProbeHeight)) {
            if (frame.name == name)
                return Probe<Pixel>(frame);
        }
        std::fprintf(stderr, "no frame named %s\n", name.c_str());
        return 2;
    }

} // namespace

} // namespace ornavel::bench

int main(int argc, char** argv)
{
    using namespace ornavel::bench;
    const std::string depth = argc > 1 ? argv[1] : "8";
    const std::string frame = argc > 2 ? argv[2] : "still";
    if (depth == "8")
        return ProbeFrame<Pixel8>(frame);
    if (depth == "16")
        return ProbeFrame<Pixel16>(frame);
    if (depth == "float")
        return ProbeFrame<PixelFloat>(frame);
    std::fprintf(stderr, "usage: ornavel_routine_probe [8|16|float] [FRAME]\n");
    return 2;
}
