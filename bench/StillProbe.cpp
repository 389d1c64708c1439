// A small still frame for counting instructions: MapPixelStill over a
// 320 x 180 output from a picture of that size, once per depth named on the
// command line ("8", "16" or "float"). The per-pixel work runs inside
// RunStillFrame alone, so an instruction counter can be limited to it.
#include "bench/BenchInput.h"
#include "bench/PixelLoop.h"
#include "bench/RoutineContext.h"

#include "mapping/PixelRoutines.h"

#include <cstdio>
#include <string>

namespace ornavel::bench {

namespace {

    constexpr int32_t kProbeWidth = 320;
    constexpr int32_t kProbeHeight = 180;

    template <typename Pixel>
    [[gnu::noinline]] HostError RunStillFrame(FramePlan<Pixel>& plan, minihost::HostWorld& output)
    {
        return VisitEveryPixel(plan.routine, &plan.sample, output);
    }

    template <typename Pixel> int Probe()
    {
        minihost::HostWorld input = MakePicture<Pixel>(kProbeWidth, kProbeHeight);
        minihost::HostWorld output(kProbeWidth, kProbeHeight, minihost::kDepthOf<Pixel>);
        CallInfo callInfo = RoutineCallInfo(input.world());
        // The still benchmarks' frame, scaled to the probe: "Size" 20,
        // "Rotation" 30, "Flower", centred.
        const ShutterValues open { 0.5 * kProbeWidth, 0.5 * kProbeHeight, 20, 30 };
        FramePlan<Pixel> plan;
        PlanRoutineFrame(plan, callInfo, input.world(), { 6, false, open, open, false });
        if (plan.kind != RoutineKind::Still) {
            std::fprintf(stderr, "frame setup chose a blur routine\n");
            return 1;
        }
        if (RunStillFrame(plan, output) != kHostErrNone) {
            std::fprintf(stderr, "a sampling call failed\n");
            return 1;
        }
        std::printf("%d\n", kProbeWidth * kProbeHeight);
        return 0;
    }

} // namespace

} // namespace ornavel::bench

int main(int argc, char** argv)
{
    using namespace ornavel::bench;
    const std::string depth = argc > 1 ? argv[1] : "8";
    if (depth == "8")
        return Probe<Pixel8>();
    if (depth == "16")
        return Probe<Pixel16>();
    if (depth == "float")
        return Probe<PixelFloat>();
    std::fprintf(stderr, "usage: ornavel_still_probe [8|16|float]\n");
    return 2;
}
