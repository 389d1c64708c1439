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

template <typename Pixel>
void PlanRoutineFrame(FramePlan<Pixel>& plan, CallInfo& callInfo, World& input, const RoutineSetup& setup)
{
    callInfo.shutterAngle = setup.shutterOpen ? 0x8000 : 0;
    const FrameParameters parameters { setup.floating, setup.style, setup.open, setup.close };
    PlanFrame(plan, callInfo, input, input, false, parameters, minihost::SubpixelSampler<Pixel>());
}

template void PlanRoutineFrame<Pixel8>(FramePlan<Pixel8>&, CallInfo&, World&, const RoutineSetup&);
template void PlanRoutineFrame<Pixel16>(FramePlan<Pixel16>&, CallInfo&, World&, const RoutineSetup&);
template void PlanRoutineFrame<PixelFloat>(FramePlan<PixelFloat>&, CallInfo&, World&, const RoutineSetup&);

} // namespace ornavel::bench
