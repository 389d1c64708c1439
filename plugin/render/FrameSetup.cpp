/*
 * Turns one render command into one pass of the host's iterate suite. RenderFrame finds the
 * shutter times, reads the parameters at both, lets PlanFrame choose a routine and fill the sample
 * context, and then iterates over the output. PlanFrame works in a fixed order: scales, routine
 * kind, geometry, open placement, frame constants, and last whatever the chosen kind needs on top.
 * The plan owns the tables that its sample context points into, so it has to stay alive and
 * unchanged until the iterate call returns. Failures on the way leave as exceptions, before any
 * pixel routine runs.
 */
#include "render/FrameSetup.h"

#include "host/HostErrors.h"
#include "params/ParamIndex.h"
#include "render/WrappingInt32.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace ornavel {

// Derives all scales from the pixel aspect and the downsample factors. For an aspect of 2/1 and a
// downsample of 1/2 on both axes, inverseAspect is 0.5, downsampleX is 1 * 0.5 / 2 = 0.25 and
// downsampleY is 0.5. That makes scaleX 4, scaleY 2 and toFixedX 16384. Only x carries the aspect.
PixelScale PixelScaleOf(const CallInfo& callInfo)
{
    // Every integer becomes a double before it takes part; the operations
    // follow this order so that results are the same on every platform.
    PixelScale scale {};
    scale.inverseAspect
        = static_cast<double>(callInfo.pixelAspect.den) / static_cast<double>(callInfo.pixelAspect.num);
    scale.downsampleX = (static_cast<double>(callInfo.downsampleX.num) * scale.inverseAspect)
        / static_cast<double>(callInfo.downsampleX.den);
    scale.downsampleY
        = static_cast<double>(callInfo.downsampleY.num) / static_cast<double>(callInfo.downsampleY.den);
    scale.scaleX = 1.0 / scale.downsampleX;
    scale.scaleY = 1.0 / scale.downsampleY;
    scale.toFixedX = scale.downsampleX * 65536.0;
    scale.toFixedY = scale.downsampleY * 65536.0;
    return scale;
}

FrameGeometry FrameGeometryOf(const CallInfo& callInfo, const PixelScale& scale, const World& input,
    const World& output, bool smartRender)
{
    FrameGeometry geometry {};
    geometry.scaleX = scale.scaleX;
    geometry.scaleY = scale.scaleY;
    geometry.inputWidth = static_cast<double>(input.width) * scale.scaleX;
    geometry.inputHeight = static_cast<double>(input.height) * scale.scaleY;
    // Classic render leaves the offsets and centre shifts at the zeros of the initialisation, so
    // later code can apply them without asking which mode it is in.
    if (!smartRender) {
        geometry.referenceWidth = geometry.inputWidth;
        return geometry;
    }
    // The layer's width is used instead of the input world's, so in smart render the cell size
    // does not change with the extent of the input world.
    geometry.referenceWidth = static_cast<double>(callInfo.layerWidth) / scale.inverseAspect;
    // Output origin minus input origin, so an output that starts left of the input gives a
    // negative offset: origins 10 and 30 at scale 2 give -40.
    geometry.offsetX = static_cast<double>(WrappingSubtract(output.originX, input.originX)) * scale.scaleX;
    geometry.offsetY = static_cast<double>(WrappingSubtract(output.originY, input.originY)) * scale.scaleY;
    // Kept in pixels, unlike the offsets, because PlaceAtShutterTime subtracts it from the centre
    // before scaling.
    geometry.centerShiftX = static_cast<double>(output.originX);
    geometry.centerShiftY = static_cast<double>(output.originY);
    return geometry;
}

namespace {

    // A 16.16 fraction of the time step, floored to whole time units.
    int32_t ShareOfStep(int32_t timeStep, HostFixed fraction)
    {
        // A step of 100 and a fraction of 32768 (one half) give 3276800 >> 16 = 50. Flooring shows
        // for negative shares: a step of 1 and a fraction of -32768 give -1, not 0.
        return WrappingMultiply(timeStep, fraction) >> 16;
    }

} // namespace

int32_t ShutterOpenTime(const CallInfo& callInfo)
{
    // With no shutter angle the phase is ignored, so a still frame is read at exactly the current
    // time.
    if (callInfo.shutterAngle == 0)
        return callInfo.currentTime;
    return WrappingAdd(callInfo.currentTime, ShareOfStep(callInfo.timeStep, callInfo.shutterPhase));
}

// Measured from the open time, not the current time, so the phase moves both ends together. An
// angle of 0 gives a share of 0, and both times are the same.
int32_t ShutterCloseTime(const CallInfo& callInfo, int32_t shutterOpen)
{
    return WrappingAdd(shutterOpen, ShareOfStep(callInfo.timeStep, callInfo.shutterAngle));
}

// Checks a parameter out, copies its value and releases it at once, so callers never hold a host
// record. Both functions are tested before the first is used, since a checkout without a release
// could not be undone.
ParamValue CheckoutParameter(
    const CallInfo& callInfo, int32_t index, int32_t time, int32_t timeStep, int32_t timeScale)
{
    const HostUtilities& utilities = Require(callInfo.utilities);
    if (utilities.checkoutParam == nullptr || utilities.releaseParam == nullptr)
        ThrowHostError();

    ParamRecord record {};
    CheckHost(utilities.checkoutParam(callInfo.effect, index, time, timeStep, timeScale, &record));
    // The copy has to come before the release, which hands the record back to the host.
    const ParamValue value = record.value;
    utilities.releaseParam(callInfo.effect, &record);
    return value;
}

double ReadFixedParameter(
    const CallInfo& callInfo, int32_t index, int32_t time, int32_t timeStep, int32_t timeScale)
{
    // Every kind keeps its current value in the value part's first word.
    const ParamValue value = CheckoutParameter(callInfo, index, time, timeStep, timeScale);
    int32_t word = 0;
    // Copying the bytes serves sliders and angles alike without naming a union member. A size of
    // 20 arrives as the word 1310720 and is returned as 20.0.
    std::memcpy(&word, &value, sizeof word);
    return FixedToDouble(word);
}

namespace {

    // "Center", "Size" and "Rotation" at one time, in that order.
    ShutterValues ReadShutterValues(const CallInfo& callInfo, int32_t time)
    {
        const int32_t step = callInfo.timeStep;
        const int32_t scale = callInfo.timeScale;
        ShutterValues values {};
        // The point holds two words, so it is checked out whole; ReadFixedParameter would return
        // only the first of them.
        const PointDef center = CheckoutParameter(callInfo, kParamCenter, time, step, scale).point;
        values.cx = FixedToDouble(center.xValue);
        values.cy = FixedToDouble(center.yValue);
        values.size = ReadFixedParameter(callInfo, kParamSize, time, step, scale);
        values.angle = ReadFixedParameter(callInfo, kParamRotation, time, step, scale);
        return values;
    }

} // namespace

FrameParameters ReadFrameParameters(const CallInfo& callInfo, int32_t shutterOpen, int32_t shutterClose)
{
    const int32_t step = callInfo.timeStep;
    const int32_t scale = callInfo.timeScale;
    FrameParameters parameters {};
    // The check box and the style are read at the open time alone and hold for the whole frame.
    // Only centre, size and rotation are read at both ends of the shutter.
    parameters.floating
        = CheckoutParameter(callInfo, kParamFloatingCenter, shutterOpen, step, scale).checkbox.value != 0;
    parameters.style = CheckoutParameter(callInfo, kParamMirroring, shutterOpen, step, scale).popup.value;
    parameters.open = ReadShutterValues(callInfo, shutterOpen);
    parameters.close = ReadShutterValues(callInfo, shutterClose);
    return parameters;
}

namespace {

    // Bit n set: style n always blurs along straight paths (1, 6 and 9).
    constexpr uint32_t kLinePathStyles = 0x242;
    // Bounds the shift in ChooseRoutine: shifting a 32-bit value by 32 or more is undefined, so
    // the style is compared with this first.
    constexpr uint32_t kLastStyle = 9;

} // namespace

// Compares the two sets of values and picks the routine. The order of the tests matters, as each
// may overrule the path kind set before it: first the centre, then the size, then the style. The
// path kind counts only if something has changed; a line style with equal values is still drawn
// without blur.
RoutineKind ChooseRoutine(HostFixed shutterAngle, const FrameParameters& parameters)
{
    bool blur = false;
    bool line = true;
    if (shutterAngle != 0) {
        const ShutterValues& open = parameters.open;
        const ShutterValues& close = parameters.close;
        // Rotation alone leaves the path kind at its starting value, the straight path.
        if (open.angle != close.angle)
            blur = true;
        if (open.cx != close.cx || open.cy != close.cy) {
            blur = true;
            // With a floating centre the cell grid moves along with the centre, so a pixel's
            // offset in its cell changes during the shutter. Otherwise the grid stays put and only
            // the source position moves.
            line = !parameters.floating;
        }
        if (open.size != close.size) {
            blur = true;
            line = false;
        }
        // Taken as unsigned, so a negative style is out of range too.
        const uint32_t style = static_cast<uint32_t>(parameters.style);
        // Style 6 gives 0x242 >> 6 = 9, whose lowest bit is set, so it takes the line path; style
        // 2 gives 144, whose lowest bit is clear. A style of -1 becomes 4294967295 and fails the
        // range test.
        if (style <= kLastStyle && ((kLinePathStyles >> style) & 1u) != 0)
            line = true;
    }
    if (!blur)
        return RoutineKind::Still;
    return line ? RoutineKind::LineBlur : RoutineKind::StepBlur;
}

namespace {

    // The double nearest to -pi / 180; the pattern is turned by a half turn
    // more than "Rotation" says.
    constexpr double kMinusRadiansPerDegree = -0.017453292519943295;

} // namespace

// Turns one set of parameter values into the eight numbers that PlacePixel works with. The grid
// origin is measured from the output's pixel (0, 0), the pattern centre from the input's, and this
// decides where the offset is added, subtracted or left out below.
Placement PlaceAtShutterTime(
    const CallInfo& callInfo, const FrameGeometry& geometry, bool floating, const ShutterValues& values)
{
    const HostUtilities& utilities = Require(callInfo.utilities);
    if (utilities.cosine == nullptr || utilities.sine == nullptr)
        ThrowHostError();

    // In smart render "Center" is measured from the output world's origin;
    // in classic render the shift is 0 and leaves it exactly as read.
    const double cx = values.cx - geometry.centerShiftX;
    const double cy = values.cy - geometry.centerShiftY;

    Placement placement {};
    // With a rotation of 0 theta is about -pi, so the cosine is -1 and the sine nearly 0:
    // TurnOntoSource then takes a folded point (u, v) to about (-u, -v) from the centre.
    const double theta = (values.angle + 180.0) * kMinusRadiansPerDegree;
    placement.cosine = utilities.cosine(theta);
    placement.sine = utilities.sine(theta);
    // Size is a percentage: a reference width of 1000 and a size of 20 give a cell of 200 and a
    // half cell of 100. The height takes no part, so cells are square in layer units.
    placement.cellSize = (geometry.referenceWidth * values.size) * 0.01;
    placement.halfCell = placement.cellSize * 0.5;
    if (floating) {
        // Half a cell back from the centre, so that the centre falls in the middle of a cell. No
        // offset is needed, as this position is already relative to the output.
        placement.gridOriginX = cx * geometry.scaleX - placement.halfCell;
        placement.gridOriginY = cy * geometry.scaleY - placement.halfCell;
    } else {
        // Here a cell is centred on the middle of the input world, whatever the centre parameter
        // says. The offset is subtracted to get from input to output coordinates: width 1000, half
        // cell 100 and offset 40 give 500 - 100 - 40 = 360.
        placement.gridOriginX = (geometry.inputWidth * 0.5 - placement.halfCell) - geometry.offsetX;
        placement.gridOriginY = (geometry.inputHeight * 0.5 - placement.halfCell) - geometry.offsetY;
    }
    // Adding the offset goes the other way, from output to input coordinates: 30 at scale 2 with
    // offset 10 gives 70.
    placement.centerX = cx * geometry.scaleX + geometry.offsetX;
    placement.centerY = cy * geometry.scaleY + geometry.offsetY;
    return placement;
}

template <typename Pixel>
void SetFrameConstants(SampleContext<Pixel>& sample, const CallInfo& callInfo, const PixelScale& scale,
    const FrameGeometry& geometry, int32_t style, World& input)
{
    // A style outside 1..9 reaches the fold unchanged (and INT32_MIN wraps).
    sample.styleIndex = WrappingSubtract(style, 1);
    // The period spans the distance between the first and last pixel, one pixel less than the
    // width: 100 pixels at scale 2 give 198.
    sample.wrapWidth = geometry.inputWidth - scale.scaleX;
    sample.wrapHeight = geometry.inputHeight - scale.scaleY;
    sample.scaleX = scale.scaleX;
    sample.scaleY = scale.scaleY;
    sample.toFixedX = scale.toFixedX;
    sample.toFixedY = scale.toFixedY;
    sample.effectHandle = callInfo.effect;
    // The context keeps addresses of input and callInfo, not copies, so both must outlive the
    // iterate call.
    sample.samplingParams.sourceWorld = &input;
    sample.callInfo = &callInfo;
}

template void SetFrameConstants<Pixel8>(
    SampleContext<Pixel8>&, const CallInfo&, const PixelScale&, const FrameGeometry&, int32_t, World&);
template void SetFrameConstants<Pixel16>(
    SampleContext<Pixel16>&, const CallInfo&, const PixelScale&, const FrameGeometry&, int32_t, World&);
template void SetFrameConstants<PixelFloat>(
    SampleContext<PixelFloat>&, const CallInfo&, const PixelScale&, const FrameGeometry&, int32_t, World&);

namespace {

    // Longer areas than any real frame are wrapped pixel by pixel instead of
    // being given a table the host's numbers might make huge.
    constexpr int64_t kMaxTableEntries = 1 << 20;

    // The limit applies to entries, not pixels: with 8 placements an axis of up to 131072 pixels
    // gets a table, and a longer one gets none. The product is taken in 64 bits and cannot
    // overflow for such counts.
    uint32_t TableLength(int32_t first, int32_t end, uint32_t count)
    {
        const int64_t length = static_cast<int64_t>(end) - first;
        return length > 0 && length * count <= kMaxTableEntries ? static_cast<uint32_t>(length) : 0;
    }

    // Entry i * count + k: pixel first + i under placement k, in x (columns)
    // or in y (rows).
    void Fill(std::vector<double>& table, int32_t first, uint32_t length, double scale,
        const Placement* placements, uint32_t count, bool columns)
    {
        // Expects table to hold length * count entries already; a length of 0 writes nothing. The
        // placements of one pixel lie side by side, so with a count of 8 pixel 2 under placement 3
        // is entry 19.
        for (uint32_t i = 0; i < length; ++i) {
            // The sum is formed in 64 bits because adding an unsigned i to a negative first in 32
            // bits would turn first into a large positive number.
            const int32_t pixel = static_cast<int32_t>(first + static_cast<int64_t>(i));
            for (uint32_t k = 0; k < count; ++k) {
                const Placement& p = placements[k];
                const double gridOrigin = columns ? p.gridOriginX : p.gridOriginY;
                table[static_cast<size_t>(i) * count + k]
                    = WrapIntoCell(pixel * scale - gridOrigin, p.cellSize, p.halfCell);
            }
        }
    }

} // namespace

template <typename Pixel>
void FillCellOffsetTables(SampleContext<Pixel>& sample, const HostRect& area, CellOffsetTables& tables,
    const Placement* placements, uint32_t count)
{
    uint32_t columns = TableLength(area.left, area.right, count);
    uint32_t rows = TableLength(area.top, area.bottom, count);
    // Both resizes stand in one try block, so a failure in either drops both tables. A vector that
    // did grow is then ignored, since the counts of 0 keep Fill from writing and readers from
    // looking.
    try {
        tables.columns.resize(static_cast<size_t>(columns) * count);
        tables.rows.resize(static_cast<size_t>(rows) * count);
    } catch (const std::bad_alloc&) {
        // A host short of memory still gets its frame, only wrapped pixel
        // by pixel: the tables are an aid, never a need.
        columns = rows = 0;
    }
    Fill(tables.columns, area.left, columns, sample.scaleX, placements, count, true);
    Fill(tables.rows, area.top, rows, sample.scaleY, placements, count, false);
    // Taken after the last resize, since growing a vector may move its storage. Any later resize
    // would leave these pointers dangling.
    sample.cellOffsetX = tables.columns.data();
    sample.cellOffsetY = tables.rows.data();
    sample.offsetLeft = area.left;
    sample.offsetTop = area.top;
    // Counts of pixels, not entries: a reader has to multiply the index by the number of
    // placements.
    sample.offsetColumns = columns;
    sample.offsetRows = rows;
}

template void FillCellOffsetTables<Pixel8>(
    SampleContext<Pixel8>&, const HostRect&, CellOffsetTables&, const Placement*, uint32_t);
template void FillCellOffsetTables<Pixel16>(
    SampleContext<Pixel16>&, const HostRect&, CellOffsetTables&, const Placement*, uint32_t);
template void FillCellOffsetTables<PixelFloat>(
    SampleContext<PixelFloat>&, const HostRect&, CellOffsetTables&, const Placement*, uint32_t);

template <typename Pixel>
void PlanFrame(FramePlan<Pixel>& plan, const CallInfo& callInfo, World& input, const World& output,
    bool smartRender, const FrameParameters& parameters, SampleFunction<Pixel> sampleFunction)
{
    const PixelScale scale = PixelScaleOf(callInfo);
    plan.kind = ChooseRoutine(callInfo.shutterAngle, parameters);
    const FrameGeometry geometry = FrameGeometryOf(callInfo, scale, input, output, smartRender);

    SampleContext<Pixel>& sample = plan.sample;
    // Clears everything first, so whatever the chosen kind does not fill, such as the table counts
    // for a line blur, is zero.
    sample = SampleContext<Pixel> {};
    sample.open = PlaceAtShutterTime(callInfo, geometry, parameters.floating, parameters.open);
    // Has to come before the style lookup and the table filling below, which read the style index
    // and the scales from the sample.
    SetFrameConstants(sample, callInfo, scale, geometry, parameters.style, input);
    sample.sampleFunction = sampleFunction;

    const StyleRoutines<Pixel> routines = RoutinesForStyle<Pixel>(sample.styleIndex);
    switch (plan.kind) {
    case RoutineKind::Still:
        // A still frame needs one entry per pixel, from the open placement alone.
        FillCellOffsetTables(sample, output.extent, plan.tables, &sample.open, 1);
        plan.routine = routines.still;
        return;
    case RoutineKind::LineBlur:
        sample.close = PlaceAtShutterTime(callInfo, geometry, parameters.floating, parameters.close);
        plan.routine = routines.lineBlur;
        return;
    case RoutineKind::StepBlur:
        sample.close = PlaceAtShutterTime(callInfo, geometry, parameters.floating, parameters.close);
        // The step placements must be in place before the next call, which builds the tables from
        // them, with kBlurSteps entries for each pixel.
        SetStepPlacements(sample);
        FillCellOffsetTables(sample, output.extent, plan.tables, sample.steps, kBlurSteps);
        plan.routine = routines.stepBlur;
        return;
    }
}

template void PlanFrame<Pixel8>(FramePlan<Pixel8>&, const CallInfo&, World&, const World&, bool,
    const FrameParameters&, SampleFunction<Pixel8>);
template void PlanFrame<Pixel16>(FramePlan<Pixel16>&, const CallInfo&, World&, const World&, bool,
    const FrameParameters&, SampleFunction<Pixel16>);
template void PlanFrame<PixelFloat>(FramePlan<PixelFloat>&, const CallInfo&, World&, const World&, bool,
    const FrameParameters&, SampleFunction<PixelFloat>);

namespace {

    // One pass of the host's iterate suite with these arguments unchanged;
    // a refusal is thrown with the host's code. The iterate suite is held in
    // a cache of this call's own, so it is released before the call
    // returns, whichever way it leaves.
    template <typename Pixel>
    void IterateOutput(CallInfo& callInfo, int32_t progressBase, int32_t progressFinal, World* source,
        const HostRect* area, void* refcon, typename PixelTraits<Pixel>::PixelFunction routine,
        World* destination)
    {
        // Released by its destructor on a normal return as well as on a throw.
        HostSuiteCache suites(callInfo.suiteAccess);
        const auto& suite = suites.IterateSuite<Pixel>();
        if (suite.iterate == nullptr)
            ThrowHostError();
        CheckHost(suite.iterate(
            &callInfo, progressBase, progressFinal, source, area, refcon, routine, destination));
    }

} // namespace

// Runs a whole frame for one pixel depth. A missing world, parameter function or sampler ends the
// command before the host starts to iterate.
template <typename Pixel> void RenderFrame(RenderContext& context)
{
    CallInfo& callInfo = context.callInfo;
    World& output = Require(context.outputWorld);
    World& input = Require(context.inputWorld);

    const int32_t shutterOpen = ShutterOpenTime(callInfo);
    const int32_t shutterClose = ShutterCloseTime(callInfo, shutterOpen);
    const FrameParameters parameters = ReadFrameParameters(callInfo, shutterOpen, shutterClose);

    const SampleFunction<Pixel> sampleFunction = context.suites.SamplingSuite<Pixel>().subpixelSample;
    if (sampleFunction == nullptr)
        ThrowHostError();

    // Lives on this stack frame until the iterate call is over; the routines reach the sample
    // context and its tables by address.
    FramePlan<Pixel> plan;
    PlanFrame(plan, callInfo, input, output, context.smartExtra != nullptr, parameters, sampleFunction);

    // The line blur takes the host's square root on the iterate threads,
    // where nothing may be thrown: a host without one is refused here.
    if (plan.kind == RoutineKind::LineBlur && Require(callInfo.utilities).squareRoot == nullptr)
        ThrowHostError();

    // The number of output rows, since progress starts at 0: an extent from 10 to 490 gives 480.
    const int32_t progressFinal = WrappingSubtract(output.extent.bottom, output.extent.top);
    // No source world is passed to the suite; the routines read the input through the sampling
    // parameters in the context, which travels as the refcon.
    IterateOutput<Pixel>(
        callInfo, 0, progressFinal, nullptr, &output.extent, &plan.sample, plan.routine, &output);
}

// The template's body is visible only here, so each pixel depth that callers use needs its own
// instantiation, or linking fails.
template void RenderFrame<Pixel8>(RenderContext&);
template void RenderFrame<Pixel16>(RenderContext&);
template void RenderFrame<PixelFloat>(RenderContext&);

} // namespace ornavel
