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
SampleContext<Pixel> MakeSampleContext(
    const CallInfo& callInfo, World& input, const RoutineSetup& setup, CellOffsetTables& tables)
{
    const PixelScale scale = PixelScaleOf(callInfo);
    const FrameGeometry geometry = FrameGeometryOf(callInfo, scale, input, input, false);
    SampleContext<Pixel> c {};
    c.open = PlaceAtShutterTime(callInfo, geometry, setup.floating, setup.open);
    if (setup.blur)
        c.close = PlaceAtShutterTime(callInfo, geometry, setup.floating, setup.close);
    SetFrameConstants(c, callInfo, scale, geometry, setup.style, input);
    c.sampleFunction = minihost::SubpixelSampler<Pixel>();
    if (!setup.blur)
        FillCellOffsetTables(c, input.extent, tables);
    return c;
}

template SampleContext<Pixel8> MakeSampleContext<Pixel8>(
    const CallInfo&, World&, const RoutineSetup&, CellOffsetTables&);
template SampleContext<Pixel16> MakeSampleContext<Pixel16>(
    const CallInfo&, World&, const RoutineSetup&, CellOffsetTables&);
template SampleContext<PixelFloat> MakeSampleContext<PixelFloat>(
    const CallInfo&, World&, const RoutineSetup&, CellOffsetTables&);

} // namespace ornavel::bench
