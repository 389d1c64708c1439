/*
 * Builds the inputs of a per-pixel benchmark: the call's description, the list of frames, and a
 * plan for each frame made by PlanFrame. A caller makes one CallInfo and passes it to
 * PlanRoutineFrame with each setup in turn, which rewrites its shutter angle.
 */
#include "bench/RoutineContext.h"

#include "minihost/CallState.h"
#include "minihost/Sampler.h"

namespace ornavel::bench {

CallInfo RoutineCallInfo(const World& input)
{
    CallInfo callInfo {};
    callInfo.timeStep = 1;
    callInfo.timeScale = 24;
    callInfo.layerWidth = input.width;
    callInfo.layerHeight = input.height;
    callInfo.downsampleX = { 1, 1 };
    callInfo.downsampleY = { 1, 1 };
    callInfo.pixelAspect = { 1, 1 };
    callInfo.utilities = &minihost::Utilities();
    return callInfo;
}

std::vector<RoutineFrame> RoutineFrames(int32_t width, int32_t height)
{
    constexpr int32_t kFlower = 6;
    constexpr int32_t kWheel = 2;
    const ShutterValues open { 0.5 * width, 0.5 * height, 20, 30 };
    // Shifts the centre along x alone; size and angle stay equal at both shutter times, so the
    // movement is the sole cause of blur.
    const auto moved = [open](double dx) {
        return ShutterValues { open.cx + dx, open.cy, open.size, open.angle };
    };
    const ShutterValues grown { open.cx, open.cy, 22, open.angle };
    // The names are keys: the round ratios and the probe's command line find frames by them, so a
    // renamed frame must be renamed there too. The still frames pass the same values for both
    // shutter times and a closed shutter.
    return {
        { "still", RoutineKind::Still, { kFlower, false, open, open, false } },
        { "line1", RoutineKind::LineBlur, { kFlower, false, open, moved(0.5), true } },
        { "line8", RoutineKind::LineBlur, { kFlower, false, open, moved(10), true } },
        { "line16", RoutineKind::LineBlur, { kFlower, false, open, moved(30), true } },
        { "step", RoutineKind::StepBlur, { kWheel, false, open, grown, true } },
        { "still_wheel", RoutineKind::Still, { kWheel, false, open, open, false } },
    };
}

template <typename Pixel>
void PlanRoutineFrame(FramePlan<Pixel>& plan, CallInfo& callInfo, World& input, const RoutineSetup& setup)
{
    // Set on every call, because the callers reuse one CallInfo for several frames and a blurred
    // frame's angle would otherwise carry over to the next still one.
    callInfo.shutterAngle = setup.shutterOpen ? 0x8000 : 0;
    const FrameParameters parameters { setup.floating, setup.style, setup.open, setup.close };
    // The input is passed twice, the second time in the output's place, which gives the plan an
    // output of the same size.
    PlanFrame(plan, callInfo, input, input, false, parameters, minihost::SubpixelSampler<Pixel>());
}

template void PlanRoutineFrame<Pixel8>(FramePlan<Pixel8>&, CallInfo&, World&, const RoutineSetup&);
template void PlanRoutineFrame<Pixel16>(FramePlan<Pixel16>&, CallInfo&, World&, const RoutineSetup&);
template void PlanRoutineFrame<PixelFloat>(FramePlan<PixelFloat>&, CallInfo&, World&, const RoutineSetup&);

} // namespace ornavel::bench
