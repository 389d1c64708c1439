// A frame for counting instructions: one of the per-pixel benchmarks' frames
// (RoutineFrames) over an output from a picture of the same size (320 x 180,
// small enough to count quickly, unless a size is given), at the depth named
// on the command line ("8", "16" or "float"), or the floor's rotated lookup
// on the same picture (frame "lookup"). The per-pixel work runs inside
// RunFrame alone, so an instruction or cache counter can be limited to it.
// Prints the number of pixels and of sampler calls.
#include "bench/BenchInput.h"
#include "bench/PixelLoop.h"
#include "bench/RotatedLookup.h"
#include "bench/RoutineContext.h"

#include "mapping/PixelRoutines.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ornavel::bench {

namespace {

    struct ProbeSize {
        int32_t width = 320;
        int32_t height = 180;
    };

    template <typename Pixel>
    [[gnu::noinline]] HostError RunFrame(
        minihost::PixelRoutine<Pixel> routine, void* context, minihost::HostWorld& output)
    {
        return VisitEveryPixel(routine, context, output);
    }

    // The floor benchmark's lookup, turned as the frames are, about the middle.
    template <typename Pixel> int ProbeLookup(ProbeSize size)
    {
        minihost::HostWorld input = MakePicture<Pixel>(size.width, size.height);
        minihost::HostWorld output(size.width, size.height, minihost::kDepthOf<Pixel>);
        LookupContext<Pixel> context = FloorLookup<Pixel>(input.world());
        if (RunFrame(&RotatedLookup<Pixel>, &context, output) != kHostErrNone) {
            std::fprintf(stderr, "a sampling call failed\n");
            return 1;
        }
        std::printf("%d %d\n", size.width * size.height, size.width * size.height);
        return 0;
    }

    template <typename Pixel> int Probe(const RoutineFrame& frame, ProbeSize size)
    {
        minihost::HostWorld input = MakePicture<Pixel>(size.width, size.height);
        minihost::HostWorld output(size.width, size.height, minihost::kDepthOf<Pixel>);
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
        const std::optional<uint64_t> calls = SamplerCallCounter<Pixel>::Count(
            plan.sample.sampleFunction, [&] { return VisitEveryPixel(plan.routine, &plan.sample, output); });
        if (!calls) {
            std::fprintf(stderr, "a sampling call failed\n");
            return 1;
        }
        std::printf("%d %llu\n", size.width * size.height, static_cast<unsigned long long>(*calls));
        return 0;
    }

    template <typename Pixel> int ProbeFrame(const std::string& name, ProbeSize size)
    {
        if (name == "lookup")
            return ProbeLookup<Pixel>(size);
        for (const RoutineFrame& frame : RoutineFrames(size.width, size.height)) {
            if (frame.name == name)
                return Probe<Pixel>(frame, size);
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
    ProbeSize size;
    if (argc > 3) {
        // WIDTHxHEIGHT, each 2 to 8192.
        char* rest = nullptr;
        const long width = std::strtol(argv[3], &rest, 10);
        const long height = *rest == 'x' ? std::strtol(rest + 1, &rest, 10) : 0;
        if (*rest != '\0' || width < 2 || width > 8192 || height < 2 || height > 8192) {
            std::fprintf(stderr, "not a size WIDTHxHEIGHT: %s\n", argv[3]);
            return 2;
        }
        size = { int32_t(width), int32_t(height) };
    }
    if (depth == "8")
        return ProbeFrame<Pixel8>(frame, size);
    if (depth == "16")
        return ProbeFrame<Pixel16>(frame, size);
    if (depth == "float")
        return ProbeFrame<PixelFloat>(frame, size);
    std::fprintf(stderr, "usage: ornavel_routine_probe [8|16|float] [FRAME] [WIDTHxHEIGHT]\n");
    return 2;
}
