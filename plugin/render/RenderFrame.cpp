/*
 * Turns one render request into a single iterate pass for one pixel type. The shutter times decide
 * when parameters are read, and the parameters with the shutter angle decide the routine.
 * Placements and constants then go into a stack-held sample context, which that routine receives
 * through the iterate call.
 */
#include "render/RenderFrame.h"

#include "entry/ThrowHostError.h"
#include "mapping/PixelRoutines.h"
#include "mapping/SampleContext.h"
#include "render/CellOffsetTables.h"
#include "render/ChooseRoutine.h"
#include "render/FrameConstants.h"
#include "render/FrameGeometry.h"
#include "render/IterateOutput.h"
#include "render/PixelScale.h"
#include "render/PlaceAtShutterTime.h"
#include "render/ReadParameters.h"
#include "render/ShutterTimes.h"
#include "render/WrappingInt32.h"

namespace ornavel {

namespace {

    template <typename Pixel> typename PixelTraits<Pixel>::PixelFunction RoutineFor(RoutineKind kind)
    {
        // Still leaves the switch for the shared return, so a value outside the listed kinds also
        // gets the still routine.
        switch (kind) {
        case RoutineKind::LineBlur:
            return &MapPixelLineBlur<Pixel>;
        case RoutineKind::StepBlur:
            return &MapPixelStepBlur<Pixel>;
        case RoutineKind::Still:
            break;
        }
        return &MapPixelStill<Pixel>;
    }

} // namespace

template <typename Pixel> HostError RenderFrame(RenderContext& context)
{
    CallInfo& callInfo = context.callInfo;
    World& output = Require(context.outputWorld);
    World& input = Require(context.inputWorld);

    const PixelScale scale = PixelScaleOf(callInfo);
    // With current time 100, step 10, phase -16384 and angle 32768, the shares are -2.5 floored to
    // -3 and 5, so the shutter opens at 97 and closes at 102.
    const int32_t shutterOpen = ShutterOpenTime(callInfo);
    const int32_t shutterClose = ShutterCloseTime(callInfo, shutterOpen);
    const FrameParameters parameters = ReadFrameParameters(callInfo, shutterOpen, shutterClose);
    const RoutineKind kind = ChooseRoutine(callInfo.shutterAngle, parameters);
    const FrameGeometry geometry
        = FrameGeometryOf(callInfo, scale, input, output, context.smartExtra != nullptr);

    SampleContext<Pixel> sample {};
    SetOpenPlacement(sample, PlaceAtShutterTime(callInfo, geometry, parameters.floating, parameters.open));
    SetFrameConstants(sample, callInfo, scale, geometry, parameters.style, input);

    sample.sampleFunction = context.suites.SamplingSuite<Pixel>().subpixelSample;
    if (sample.sampleFunction == nullptr)
        ThrowHostError();

    // The line blur takes the host's square root on the iterate threads,
    // where nothing may be thrown: a host without one is refused here.
    if (kind == RoutineKind::LineBlur && Require(callInfo.utilities).squareRoot == nullptr)
        ThrowHostError();

    // Declared outside the branch so the tables last through the iterate call. A still frame uses
    // them with the open placement alone; both blurs need the close placement instead.
    CellOffsetTables cellOffsets;
    if (kind == RoutineKind::Still)
        FillCellOffsetTables(sample, output.extent, cellOffsets);
    else
        SetClosePlacement(
            sample, PlaceAtShutterTime(callInfo, geometry, parameters.floating, parameters.close));

    // The extent's height: top -20 and bottom 1060 give 1080.
    const int32_t progressFinal = WrappingSubtract(output.extent.bottom, output.extent.top);
    return IterateOutput<Pixel>(
        callInfo, 0, progressFinal, nullptr, &output.extent, &sample, RoutineFor<Pixel>(kind), &output);
}

// The header declares these instantiations extern, so a depth dropped here would fail at link
// time.
template HostError RenderFrame<Pixel8>(RenderContext&);
template HostError RenderFrame<Pixel16>(RenderContext&);
template HostError RenderFrame<PixelFloat>(RenderContext&);

} // namespace ornavel
