/*
 * Tests the step from the host's call data to the pixel routine and the context it runs with. Full
 * renders through ClassicFrame let the fake host record checkouts, suites and iterations and
 * capture the SampleContext, so values, call order, error codes and suite balance can be compared.
 * Smaller tests call PixelScaleOf, the shutter time functions and ChooseRoutine directly. The last
 * tests compare routines that use cell offset tables, or were planned for one style, with general
 * routines that use no tables, and demand the same sample positions. Doubles are compared exactly,
 * so expected expressions must keep their order of operations.
 */
#include "render/FrameSetup.h"

#include "mapping/MappingContexts.h"
#include "mapping/PixelRoutines.h"
#include "mapping/SamplerDouble.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace ornavel::test {

namespace {

    // A classic render of a patterned input with the effect's defaults.
    struct ClassicFrame {
        // Both worlds share one size and format. The layer size is set to the pixel size, and
        // tests that need downsampling or a shutter change host.callInfo before they call Render.
        ClassicFrame(int32_t width, int32_t height, int32_t format = kPixelFormatArgb32)
            : input(format, width, height)
            , output(format, width, height)
        {
            host.SetDefaultParameters(width, height);
            host.callInfo.layerWidth = width;
            host.callInfo.layerHeight = height;
            input.FillPattern();
        }
        HostError Render() { return host.ClassicRender(input, output); }
        // Meaningful once Render has got as far as the iterate call, since that is where a context
        // is handed to the host.
        SampleContext<Pixel8> Context() const { return host.CapturedContext<SampleContext<Pixel8>>(); }
        // The input reaches the effect as parameter 0, so the sampler's source world is compared
        // with the World in that record and not with input.world.
        World* RenderedInput() { return &host.paramRecords[0].value.layer; }

        FakeHost host;
        FakeWorld input;
        FakeWorld output;
    };

    // Casts a typed pixel routine to the one function type the host's records use, for comparison
    // only. Pixel cannot be deduced from the PixelTraits argument, so callers have to name it.
    template <typename Pixel>
    FakeHost::AnyFunction RoutineId(typename PixelTraits<Pixel>::PixelFunction routine)
    {
        return reinterpret_cast<FakeHost::AnyFunction>(routine);
    }

    // True when all eight closing values compare equal to zero. A negative zero passes too, while
    // a NaN counts as filled.
    bool ShutterCloseSetIsEmpty(const SampleContext<Pixel8>& c)
    {
        for (double v : { c.close.gridOriginX, c.close.gridOriginY, c.close.centerX, c.close.centerY,
                 c.close.cellSize, c.close.halfCell, c.close.cosine, c.close.sine })
            if (v != 0.0)
                return false;
        return true;
    }

} // namespace

TEST(RenderFrame, DefaultsOnAThousandByFiveHundredInput)
{
    ClassicFrame frame(1000, 500);
    ASSERT_EQ(frame.Render(), kHostErrNone);
    const SampleContext<Pixel8> c = frame.Context();
    // The default size is 20 percent of the width: 1000 * 20 * 0.01 = 200.
    EXPECT_EQ(c.open.cellSize, 200.0);
    EXPECT_EQ(c.open.halfCell, 100.0);
    // The grid origin is the centre less half a cell: 500 - 100 across and 250 - 100 down.
    EXPECT_EQ(c.open.gridOriginX, 400.0);
    EXPECT_EQ(c.open.gridOriginY, 150.0);
    EXPECT_EQ(c.open.centerX, 500.0);
    EXPECT_EQ(c.open.centerY, 250.0);
    // The host's cosine and sine of exactly -pi (the sine's residue depends
    // on the host's C library).
    EXPECT_EQ(c.open.cosine, frame.host.utilities.cosine(-3.141592653589793));
    EXPECT_EQ(c.open.sine, frame.host.utilities.sine(-3.141592653589793));
    // The double nearest to pi is not pi itself, so its sine is tiny but not zero, and that
    // residue has to reach the context without being rounded away.
    EXPECT_NE(c.open.sine, 0.0);
    // The wrap range is one pixel less than the size: 1000 - 1 and 500 - 1.
    EXPECT_EQ(c.wrapWidth, 999.0);
    EXPECT_EQ(c.wrapHeight, 499.0);
    EXPECT_EQ(c.scaleX, 1.0);
    EXPECT_EQ(c.scaleY, 1.0);
    // Sample positions are 16.16 fixed point, so at full resolution one layer unit is 65536.
    EXPECT_EQ(c.toFixedX, 65536.0);
    EXPECT_EQ(c.toFixedY, 65536.0);
    // The style parameter counts from 1 and the context from 0, so the default style 6 is stored
    // as 5.
    EXPECT_EQ(c.styleIndex, 5);
    EXPECT_EQ(c.effectHandle, frame.host.callInfo.effect);
    EXPECT_EQ(c.callInfo, &frame.host.callInfo);
    EXPECT_EQ(c.samplingParams.sourceWorld, frame.RenderedInput());
    const SamplingParams zero {};
    EXPECT_EQ(std::memcmp(c.samplingParams.reserved, zero.reserved, sizeof zero.reserved), 0);
    EXPECT_EQ(c.sampleFunction,
        static_cast<const SamplingSuite8*>(frame.host.suites.at(HOST_SUITE_SAMPLING8))->subpixelSample);
    EXPECT_TRUE(ShutterCloseSetIsEmpty(c));

    ASSERT_EQ(frame.host.iterations.size(), 1u);
    const FakeHost::Iteration& iteration = frame.host.iterations[0];
    EXPECT_EQ(iteration.progressBase, 0);
    // Progress is counted in output rows, so it ends at the height.
    EXPECT_EQ(iteration.progressFinal, 500);
    EXPECT_EQ(iteration.source, nullptr);
    EXPECT_EQ(std::memcmp(&iteration.area, &frame.output.world.extent, sizeof(HostRect)), 0);
    EXPECT_EQ(iteration.destination, &frame.output.world);
    EXPECT_EQ(iteration.routine, RoutineId<Pixel8>(RoutinesForStyle<Pixel8>(5).still)); // "Flower"
    EXPECT_EQ(frame.host.samples, 1000 * 500);
}

TEST(RenderFrame, ReadsTheParametersInOrderAtBothShutterTimesAndKeepsTheSamplerUntilTheCommandEnds)
{
    ClassicFrame frame(16, 8);
    CallInfo& info = frame.host.callInfo;
    info.currentTime = 100;
    info.timeStep = 40;
    info.timeScale = 960;
    info.shutterAngle = 0x8000; // 180 degrees: 20 units
    info.shutterPhase = 0x4000; // 90 degrees: 10 units
    ASSERT_EQ(frame.Render(), kHostErrNone);

    // The shutter opens at 100 + 10 = 110 and closes at 110 + 20 = 130. The floating flag (5) and
    // the style (3) are read at opening only; centre (1), size (2) and angle (4) are read at both
    // times. Each parameter is released before the next is checked out. The sampler is acquired
    // before the iterate suite and released after it, because the pixels call it while the
    // iteration runs.
    const std::vector<std::string> expected { "acquire PF World Suite v2", "release PF World Suite v2",
        "checkout 5 @110", "release param", "checkout 3 @110", "release param", "checkout 1 @110",
        "release param", "checkout 2 @110", "release param", "checkout 4 @110", "release param",
        "checkout 1 @130", "release param", "checkout 2 @130", "release param", "checkout 4 @130",
        "release param", "acquire PF Sampling8 Suite v1", "acquire PF Iterate8 Suite v1", "iterate",
        "release PF Iterate8 Suite v1", "release PF Sampling8 Suite v1" };
    EXPECT_EQ(frame.host.log, expected);
    for (const FakeHost::Checkout& checkout : frame.host.checkouts) {
        EXPECT_EQ(checkout.timeStep, 40);
        EXPECT_EQ(checkout.timeScale, 960);
    }
    // Nothing moved between the two times: one sample per pixel.
    EXPECT_EQ(frame.host.iterations.at(0).routine, RoutineId<Pixel8>(RoutinesForStyle<Pixel8>(5).still));
}

// Each case overrides one parameter at the closing time only, so the routine chosen can be traced
// to that single change.
TEST(RenderFrame, BlurChoosesItsRoutineAndFillsTheShutterCloseSet)
{
    // At the shutter-close time (24 with a half-open shutter of step 48).
    const struct {
        const char* what;
        int32_t index;
        ParamValue close;
        bool floating;
        FakeHost::AnyFunction routine;
    } cases[] = {
        // "Wheel", index 1.
        { "rotation", 4, FakeHost::Fixed(90.0), false,
            RoutineId<Pixel8>(RoutinesForStyle<Pixel8>(1).lineBlur) },
        { "size", 2, FakeHost::Fixed(40.0), false, RoutineId<Pixel8>(RoutinesForStyle<Pixel8>(1).stepBlur) },
        { "floating centre", 1, FakeHost::Point(30.0, 10.0), true,
            RoutineId<Pixel8>(RoutinesForStyle<Pixel8>(1).stepBlur) },
    };
    for (const auto& c : cases) {
        ClassicFrame frame(100, 50);
        frame.host.callInfo.timeStep = 48;
        frame.host.callInfo.shutterAngle = 0x8000;
        frame.host.paramValues[5] = FakeHost::Integer(c.floating ? 1 : 0);
        // Style 2 sends a changed size or floating centre to the step blur; the default style 6
        // would give the line blur for all three cases.
        frame.host.paramValues[3] = FakeHost::Integer(2);
        // Keyed by parameter index and time, so the read at opening still gets the ordinary value.
        frame.host.paramValuesAt[{ c.index, 24 }] = c.close;
        ASSERT_EQ(frame.Render(), kHostErrNone) << c.what;
        EXPECT_EQ(frame.host.iterations.at(0).routine, c.routine) << c.what;

        const SampleContext<Pixel8> ctx = frame.Context();
        // The changed value comes from the case; the others keep the defaults of a 100 by 50
        // frame, which are size 20 and centre (50, 25).
        const double size1 = c.index == 2 ? 40.0 : 20.0;
        const double cx1 = c.index == 1 ? 30.0 : 50.0;
        const double cy1 = c.index == 1 ? 10.0 : 25.0;
        // Half a turn is added before the conversion to negated radians, so the rotation case
        // gives (90 + 180) degrees turned to -270.
        const double theta1 = ((c.index == 4 ? 90.0 : 0.0) + 180.0) * -0.017453292519943295;
        EXPECT_EQ(ctx.close.cellSize, (100.0 * size1) * 0.01) << c.what;
        EXPECT_EQ(ctx.close.halfCell, ctx.close.cellSize * 0.5) << c.what;
        // A floating grid is anchored to the moving centre, a fixed one to the middle of the
        // frame. The size case gives 50 - 20 = 30 across, the floating case 30 - 10 = 20.
        EXPECT_EQ(ctx.close.gridOriginX, c.floating ? cx1 - ctx.close.halfCell : 50.0 - ctx.close.halfCell)
            << c.what;
        EXPECT_EQ(ctx.close.gridOriginY, c.floating ? cy1 - ctx.close.halfCell : 25.0 - ctx.close.halfCell)
            << c.what;
        EXPECT_EQ(ctx.close.centerX, cx1) << c.what;
        EXPECT_EQ(ctx.close.centerY, cy1) << c.what;
        EXPECT_EQ(ctx.close.cosine, frame.host.utilities.cosine(theta1)) << c.what;
        EXPECT_EQ(ctx.close.sine, frame.host.utilities.sine(theta1)) << c.what;
        // The shutter-open set is untouched by the close values.
        EXPECT_EQ(ctx.open.cellSize, 20.0) << c.what;
        EXPECT_EQ(ctx.open.centerX, 50.0) << c.what;
    }
}

TEST(RenderFrame, ALineBlurWithoutTheHostsSquareRootIsRefusedBeforeIterating)
{
    // The line blur would call the missing root on the iterate threads.
    // Only the line blur needs it: the step blur renders without it.
    const struct {
        int32_t index;
        ParamValue close;
        HostError result;
    } cases[] = {
        { 4, FakeHost::Fixed(90.0), kHostErrInternal },
        { 2, FakeHost::Fixed(40.0), kHostErrNone },
    };
    for (const auto& c : cases) {
        ClassicFrame frame(8, 8);
        // Cosine and sine stay in place, since the context needs their results before any pixel is
        // run.
        frame.host.utilities.squareRoot = nullptr;
        frame.host.callInfo.timeStep = 48;
        frame.host.callInfo.shutterAngle = 0x8000;
        frame.host.paramValues[3] = FakeHost::Integer(2);
        frame.host.paramValuesAt[{ c.index, 24 }] = c.close;
        EXPECT_EQ(frame.Render(), c.result) << c.index;
        EXPECT_EQ(frame.host.iterations.size(), c.result == kHostErrNone ? 1u : 0u) << c.index;
        EXPECT_TRUE(frame.host.Balanced()) << c.index;
    }
}

TEST(RenderFrame, DownsamplingAndPixelAspectScaleToLayerUnits)
{
    // The scale is the inverse of the downsampling, times the pixel aspect across: half resolution
    // gives 2 on both axes, an aspect of 2 widens x alone. The factor to fixed point is 65536 over
    // the scale, so a scale of 2 gives 32768.
    const struct {
        const char* what;
        HostRational downsampleX, downsampleY, pixelAspect;
        int32_t width, height;
        double scaleX, scaleY, toFixedX, toFixedY;
    } cases[] = {
        { "half resolution", { 1, 2 }, { 1, 2 }, { 1, 1 }, 500, 250, 2, 2, 32768, 32768 },
        { "pixel aspect 2", { 1, 1 }, { 1, 1 }, { 2, 1 }, 500, 500, 2, 1, 32768, 65536 },
    };
    for (const auto& c : cases) {
        ClassicFrame frame(c.width, c.height);
        frame.host.callInfo.downsampleX = c.downsampleX;
        frame.host.callInfo.downsampleY = c.downsampleY;
        frame.host.callInfo.pixelAspect = c.pixelAspect;
        ASSERT_EQ(frame.Render(), kHostErrNone) << c.what;
        const SampleContext<Pixel8> ctx = frame.Context();
        EXPECT_EQ(ctx.scaleX, c.scaleX) << c.what;
        EXPECT_EQ(ctx.scaleY, c.scaleY) << c.what;
        EXPECT_EQ(ctx.toFixedX, c.toFixedX) << c.what;
        EXPECT_EQ(ctx.toFixedY, c.toFixedY) << c.what;
        // Both are 1000 layer units wide: a 200-unit cell.
        const double w = c.width * c.scaleX;
        const double h = c.height * c.scaleY;
        EXPECT_EQ(w, 1000.0) << c.what;
        // One pixel covers scaleX layer units, so the wrap range loses that much and not 1: at
        // half resolution it is 1000 - 2 = 998.
        EXPECT_EQ(ctx.wrapWidth, w - c.scaleX) << c.what;
        EXPECT_EQ(ctx.wrapHeight, h - c.scaleY) << c.what;
        EXPECT_EQ(ctx.open.cellSize, 200.0) << c.what;
        EXPECT_EQ(ctx.open.gridOriginX, 400.0) << c.what;
        EXPECT_EQ(ctx.open.gridOriginY, h * 0.5 - 100.0) << c.what;
        EXPECT_EQ(ctx.open.centerX, 500.0) << c.what;
        EXPECT_EQ(ctx.open.centerY, h * 0.5) << c.what;
    }
}

TEST(RenderFrame, AStyleOutsideTheRangeReachesTheFoldUnchanged)
{
    for (const int32_t style : { 0, 12, -4, INT32_MIN }) {
        ClassicFrame frame(4, 4);
        frame.host.paramValues[3] = FakeHost::Integer(style);
        // The return code is left unchecked here; only the index handed to the routines matters.
        frame.Render();
        // The subtraction is unsigned because INT32_MIN - 1 would overflow as signed arithmetic.
        // It wraps to 2147483647, while style 0 becomes -1.
        EXPECT_EQ(frame.Context().styleIndex, static_cast<int32_t>(static_cast<uint32_t>(style) - 1u))
            << style;
    }
}

TEST(RenderFrame, AHostCodeFromAPixelIsReturnedUnchanged)
{
    ClassicFrame frame(4, 4);
    // An arbitrary code, so a match shows that it comes through from the sampler and is not
    // replaced by a general error.
    frame.host.sampleResult = 123;
    EXPECT_EQ(frame.Render(), 123);
    EXPECT_TRUE(frame.host.Balanced());
}

TEST(RenderFrame, ARefusedCheckoutEndsTheRenderWithTheHostsCodeAndReleasesWhatWasCheckedOut)
{
    // A render makes eight checkouts, five at opening and three at closing. Refusing number n
    // leaves n earlier ones to release, and the refused one must not be released.
    for (int refused = 0; refused < 8; ++refused) {
        ClassicFrame frame(4, 4);
        frame.host.refuseCheckoutAt = refused;
        // A different code for each position ties the returned error to the refused call.
        frame.host.refuseCheckoutCode = 40 + refused;
        EXPECT_EQ(frame.Render(), 40 + refused);
        EXPECT_EQ(frame.host.paramReleases, refused);
        EXPECT_TRUE(frame.host.iterations.empty());
        EXPECT_TRUE(frame.host.Balanced());
    }
}

TEST(RenderFrame, SuitesComeBackOnEveryWayOut)
{
    const struct {
        const char* what;
        const char* missingSuite;
        // Exceptions raised here must not escape from the render call: a thrown int32_t becomes
        // the returned code itself, and std::bad_alloc becomes kHostErrOutOfMemory.
        std::function<void()> duringIterate;
        HostError result;
    } cases[] = {
        { "no sampling suite", HOST_SUITE_SAMPLING16, nullptr, kHostErrInternal },
        { "no iterate suite after the sampler", HOST_SUITE_ITERATE16, nullptr, kHostErrInternal },
        { "a code thrown inside iterate", nullptr, [] { throw int32_t { -9 }; }, -9 },
        { "out of memory inside iterate", nullptr, [] { throw std::bad_alloc(); }, kHostErrOutOfMemory },
    };
    for (const auto& c : cases) {
        // Runs at 16 bits, so the suites withheld in the table have to be the ones for that depth.
        ClassicFrame frame(4, 4, kPixelFormatArgb64);
        if (c.missingSuite != nullptr)
            frame.host.refusedSuites.insert(c.missingSuite);
        frame.host.duringIterate = c.duringIterate;
        EXPECT_EQ(frame.Render(), c.result) << c.what;
        EXPECT_TRUE(frame.host.Balanced()) << c.what;
        // The sampler comes first, so it has already been acquired when the iterate suite turns
        // out to be missing, and that way out has to release it.
        const bool samplerAcquired
            = c.missingSuite == nullptr || std::strcmp(c.missingSuite, HOST_SUITE_ITERATE16) == 0;
        EXPECT_EQ(frame.host.acquisitions[HOST_SUITE_SAMPLING16], samplerAcquired ? 1 : 0) << c.what;
    }
}

TEST(PixelScale, UndoesDownsamplingAndThePixelAspectRatio)
{
    // In the last case the inverse aspect is 11 / 10 = 1.1, downsampleX is 1.1 / 3, about 0.367,
    // and scaleX is its inverse, about 2.727. The aspect does not touch y, so 1 / 4 gives a scale
    // of 4 and 65536 / 4 = 16384.
    const struct {
        HostRational downsampleX, downsampleY, pixelAspect;
        PixelScale expected;
    } cases[] = {
        // inverseAspect, scaleX, scaleY, downsampleX, downsampleY, toFixedX, toFixedY
        { { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1, 1, 1, 1, 65536, 65536 } },
        { { 1, 2 }, { 1, 2 }, { 1, 1 }, { 1, 2, 2, 0.5, 0.5, 32768, 32768 } },
        { { 1, 1 }, { 1, 1 }, { 2, 1 }, { 0.5, 2, 1, 0.5, 1, 32768, 65536 } },
        // Non-square pixels and downsampling together: 1/3 over 10/11.
        { { 1, 3 }, { 1, 4 }, { 10, 11 },
            { 1.1, 1.0 / ((1.0 * 1.1) / 3.0), 4, (1.0 * 1.1) / 3.0, 0.25, ((1.0 * 1.1) / 3.0) * 65536,
                16384 } },
    };
    for (const auto& c : cases) {
        CallInfo info {};
        info.downsampleX = c.downsampleX;
        info.downsampleY = c.downsampleY;
        info.pixelAspect = c.pixelAspect;
        const PixelScale scale = PixelScaleOf(info);
        EXPECT_EQ(scale.inverseAspect, c.expected.inverseAspect);
        EXPECT_EQ(scale.scaleX, c.expected.scaleX);
        EXPECT_EQ(scale.scaleY, c.expected.scaleY);
        EXPECT_EQ(scale.downsampleX, c.expected.downsampleX);
        EXPECT_EQ(scale.downsampleY, c.expected.downsampleY);
        EXPECT_EQ(scale.toFixedX, c.expected.toFixedX);
        EXPECT_EQ(scale.toFixedY, c.expected.toFixedY);
    }
}

TEST(ShutterTimes, PhaseAndAngleAreFlooredSharesOfTheStepIn32BitArithmetic)
{
    // A share is the step times the angle, shifted right by 16, with 0x10000 as one whole step.
    // 100000 * 0x20000 is 13107200000, which wraps to 222298112 and gives 3392. In the last row
    // the share is 3000, which takes 2147483000 past INT32_MAX to -2147481296.
    const struct {
        int32_t currentTime, timeStep;
        HostFixed angle, phase;
        int32_t open, close;
    } cases[] = {
        { 240, 10, 0, 0x8000, 240, 240 }, // a closed shutter ignores the phase
        { 240, 10, 0x8000, 0, 240, 245 }, // 180 degrees
        { 0, 3, 0x10000, 0x8000, 1, 4 }, // 1.5 floors to 1
        { 0, 3, 0x10000, -0x8000, -2, 1 }, // -1.5 floors to -2: arithmetic shift
        { 0, 100000, 0x20000, 0, 0, 3392 }, // the product wraps in 32 bits
        { 2147483000, 1000, 0x30000, 0, 2147483000, -2147481296 }, // so does the sum
    };
    for (const auto& c : cases) {
        CallInfo info {};
        info.currentTime = c.currentTime;
        info.timeStep = c.timeStep;
        info.shutterAngle = c.angle;
        info.shutterPhase = c.phase;
        const int32_t open = ShutterOpenTime(info);
        EXPECT_EQ(open, c.open) << c.currentTime << " " << c.phase;
        // Closing is measured from opening, so the phase moves both ends: in the third row 1 + 3 =
        // 4.
        EXPECT_EQ(ShutterCloseTime(info, open), c.close) << c.timeStep << " " << c.angle;
    }
}

TEST(ChooseRoutine, FollowsWhatChangesBetweenTheShutterTimes)
{
    using enum RoutineKind;
    // Moving the centre has two outcomes for style 2: the line blur on a fixed grid, where the
    // cells stay put, and the step blur on a floating one, where they move along.
    const ShutterValues base { 100, 50, 20, 30 };
    // The rows for styles 0, 10, -1 and 38 guard the range check: none of them may be mistaken for
    // style 1, 6 or 9, which take the line blur even when the size changes.
    const struct {
        const char* what;
        HostFixed shutterAngle;
        bool floating;
        int32_t style;
        ShutterValues close;
        RoutineKind expected;
    } cases[] = {
        { "nothing changes", 0x8000, false, 2, base, Still },
        { "everything changes, shutter closed", 0, false, 2, { 1, 2, 3, 4 }, Still },
        { "rotation", 0x8000, false, 2, { 100, 50, 20, 31 }, LineBlur },
        { "centre x, fixed grid", 0x8000, false, 2, { 101, 50, 20, 30 }, LineBlur },
        { "centre y, floating grid", 0x8000, true, 2, { 100, 49, 20, 30 }, StepBlur },
        { "size", 0x8000, false, 2, { 100, 50, 21, 30 }, StepBlur },
        { "size and centre, fixed grid", 0x8000, false, 2, { 101, 50, 21, 30 }, StepBlur },
        { "rotation and floating centre", 0x8000, true, 2, { 101, 50, 20, 31 }, StepBlur },
        { "size, Unfold", 0x8000, false, 1, { 100, 50, 21, 30 }, LineBlur },
        { "floating centre, Flower", 0x8000, true, 6, { 101, 50, 20, 30 }, LineBlur },
        { "size, Starlish", 0x8000, true, 9, { 101, 50, 21, 30 }, LineBlur },
        { "size, Wheel", 0x8000, false, 2, { 100, 50, 21, 30 }, StepBlur },
        { "size, Flipper", 0x8000, false, 8, { 100, 50, 21, 30 }, StepBlur },
        { "Flower alone does not blur", 0x8000, false, 6, base, Still },
        { "size, style 0", 0x8000, false, 0, { 100, 50, 21, 30 }, StepBlur },
        { "size, style 10", 0x8000, false, 10, { 100, 50, 21, 30 }, StepBlur },
        { "size, style -1 (unsigned: huge)", 0x8000, false, -1, { 100, 50, 21, 30 }, StepBlur },
        { "size, style 38 (bit 6 of a shifted mask)", 0x8000, false, 38, { 100, 50, 21, 30 }, StepBlur },
        { "negative shutter angle", -0x8000, false, 2, { 100, 50, 20, 31 }, LineBlur },
    };
    for (const auto& c : cases) {
        const FrameParameters parameters { c.floating, c.style, base, c.close };
        EXPECT_EQ(ChooseRoutine(c.shutterAngle, parameters), c.expected) << c.what;
    }
}

namespace {
    // Runs one pixel through the general still routine and returns the fixed-point position it
    // sampled. If nothing was sampled it returns a zero pair, so the failed expectation is
    // reported without indexing an empty vector.
    template <typename Pixel>
    std::pair<HostFixed, HostFixed> Still(const SampleContext<Pixel>& c, int32_t x, int32_t y)
    {
        const RoutineRun<Pixel> run = RunRoutine<Pixel>(MapPixelStill<Pixel>, c, { {} }, x, y);
        EXPECT_EQ(run.calls.size(), 1u);
        return run.calls.empty() ? std::pair<HostFixed, HostFixed> {}
                                 : std::pair { run.calls[0].x, run.calls[0].y };
    }
} // namespace

TEST(CellOffsetTables, StillPixelsSampleWhereTheyDoWithoutTables)
{
    // Odd cells, a downsampled scale and a grid origin that is not a whole
    // number, so every column and row wraps differently.
    SampleContext<Pixel8> plain = DefaultContext<Pixel8>(13.7);
    plain.scaleX = 2;
    plain.scaleY = 1.5;
    plain.open.gridOriginX += 0.3;
    plain.styleIndex = 8;
    // Copied before the tables are filled, so the two contexts differ in their tables only.
    SampleContext<Pixel8> tabled = plain;
    CellOffsetTables tables;
    // The rectangle is left, top, right, bottom: 301 + 7 = 308 columns and 170 - 3 = 167 rows. A
    // still pixel has one placement, the opening set, hence the count of 1.
    FillCellOffsetTables(tabled, HostRect { -7, 3, 301, 170 }, tables, &tabled.open, 1);
    ASSERT_EQ(tabled.offsetColumns, 308u);
    ASSERT_EQ(tabled.offsetRows, 167u);

    // Inside the tables, on their edges, and outside them (wrapped on the spot).
    for (int32_t y : { -1000, 2, 3, 4, 99, 169, 170, 4000 })
        for (int32_t x : { -1000, -8, -7, 0, 150, 300, 301, 5000 })
            EXPECT_EQ(Still(tabled, x, y), Still(plain, x, y)) << x << ", " << y;
}

TEST(CellOffsetTables, AreasWithoutARealExtentGetNone)
{
    // The widths are 0, -1 and 4294967295, the last too large for a signed 32-bit difference.
    for (const HostRect area :
        { HostRect { 0, 0, 0, 10 }, HostRect { 5, 0, 4, 10 }, HostRect { INT32_MIN, 0, INT32_MAX, 10 } }) {
        SampleContext<Pixel8> c = DefaultContext<Pixel8>();
        CellOffsetTables tables;
        FillCellOffsetTables(c, area, tables, &c.open, 1);
        EXPECT_EQ(c.offsetColumns, 0u);
        // Each axis is judged by itself: the height of 10 is valid although the width is not.
        EXPECT_EQ(c.offsetRows, 10u);
    }
}

TEST(CellOffsetTables, StepPixelsSampleWhereTheyDoWithoutTables)
{
    SampleContext<Pixel16> plain = DefaultContext<Pixel16>(13.7);
    plain.scaleX = 2;
    plain.scaleY = 1.5;
    plain.styleIndex = 1;
    // Closing gets its own size and origin, so the steps between the two ends wrap with different
    // cells.
    plain.close.cellSize = 31.1;
    plain.close.halfCell = plain.close.cellSize * 0.5;
    plain.close.gridOriginX = -3.3;
    plain.close.gridOriginY = 7.9;
    plain.close.cosine = 0.2;
    // Has to follow the closing values and come before the copy: the fill below takes its
    // placements from tabled.steps, and both contexts need the same ones.
    SetStepPlacements(plain);
    SampleContext<Pixel16> tabled = plain;
    CellOffsetTables tables;
    FillCellOffsetTables(tabled, HostRect { -7, 3, 301, 170 }, tables, tabled.steps, kBlurSteps);
    ASSERT_EQ(tabled.offsetColumns, 308u);
    // Each blur step has its own placement and so needs its own run of 308 columns.
    ASSERT_EQ(tables.columns.size(), 308u * kBlurSteps);
    for (int32_t y : { -1000, 2, 3, 4, 99, 169, 170, 4000 })
        for (int32_t x : { -1000, -8, -7, 0, 150, 300, 301, 5000 }) {
            const RoutineRun<Pixel16> a
                = RunRoutine<Pixel16>(MapPixelStepBlur<Pixel16>, tabled, { {} }, x, y);
            const RoutineRun<Pixel16> b = RunRoutine<Pixel16>(MapPixelStepBlur<Pixel16>, plain, { {} }, x, y);
            // One sample for each step. The counts are asserted because the loop below indexes
            // both lists.
            ASSERT_EQ(a.calls.size(), 8u);
            ASSERT_EQ(b.calls.size(), 8u);
            for (size_t k = 0; k < 8; ++k) {
                EXPECT_EQ(a.calls[k].x, b.calls[k].x) << x << ", " << y << " step " << k;
                EXPECT_EQ(a.calls[k].y, b.calls[k].y) << x << ", " << y << " step " << k;
            }
        }
}

namespace {

    // Plain wrappers with a single signature, to be stored in the host's function pointers;
    // std::cos, std::sin and std::sqrt are overloaded.
    double CosineOf(double x) { return std::cos(x); }
    double SineOf(double x) { return std::sin(x); }
    double RootOf(double x) { return std::sqrt(x); }

    // Every pixel of an output of planned through frame setup (the routine
    // made for its style, with its tables) samples exactly where the general
    // routine of its kind does with no tables, and writes the same pixel.
    template <typename Pixel>
    void ExpectPlannedFrameIsTheGeneralOne(
        const FrameParameters& parameters, HostFixed shutterAngle, const char* what)
    {
        // Must outlive the whole comparison, because callInfo keeps a pointer to it.
        HostUtilities utilities {};
        utilities.cosine = CosineOf;
        utilities.sine = SineOf;
        utilities.squareRoot = RootOf;
        CallInfo callInfo {};
        callInfo.utilities = &utilities;
        // Half resolution across only, so 23 pixels span 46 layer units and the two axes scale
        // differently.
        callInfo.downsampleX = { 1, 2 };
        callInfo.downsampleY = { 1, 1 };
        callInfo.pixelAspect = { 1, 1 };
        callInfo.shutterAngle = shutterAngle;
        World world {};
        world.width = 23;
        world.height = 17;
        world.extent = HostRect { 0, 0, 23, 17 };
        callInfo.layerWidth = 46;

        FramePlan<Pixel> plan;
        PlanFrame<Pixel>(plan, callInfo, world, world, false, parameters, nullptr);
        // With another kind, the general routine picked below would be the wrong reference. A
        // failed ASSERT leaves this helper only; the calling test goes on with its next
        // combination.
        ASSERT_EQ(plan.kind, ChooseRoutine(shutterAngle, parameters)) << what;
        SampleContext<Pixel> general = plan.sample;
        // Zero counts leave no pixel inside the tables, so the general routine wraps each position
        // on the spot from otherwise equal values.
        general.offsetColumns = general.offsetRows = 0;
        const auto generalRoutine = plan.kind == RoutineKind::Still ? &MapPixelStill<Pixel>
            : plan.kind == RoutineKind::LineBlur                    ? &MapPixelLineBlur<Pixel>
                                                                    : &MapPixelStepBlur<Pixel>;
        // Sample answers that differ, so the averages differ with any position.
        std::vector<typename SamplerDouble<Pixel>::Answer> script;
        // Red runs from 0 to 195 in steps of 13, which still fits an 8-bit channel, so one script
        // serves all three pixel types.
        for (int i = 0; i < 16; ++i)
            script.push_back({ Pixel { 200, static_cast<decltype(Pixel::red)>(i * 13), 7, 100 } });
        // Goes two pixels past each edge of the extent, so positions that tables for this output
        // need not hold are compared too.
        for (int32_t y = -2; y < world.height + 2; ++y)
            for (int32_t x = -2; x < world.width + 2; ++x) {
                const RoutineRun<Pixel> a = RunRoutine<Pixel>(plan.routine, plan.sample, script, x, y);
                const RoutineRun<Pixel> b = RunRoutine<Pixel>(generalRoutine, general, script, x, y);
                ASSERT_EQ(a.calls.size(), b.calls.size()) << what << " at " << x << ", " << y;
                for (size_t k = 0; k < a.calls.size(); ++k) {
                    ASSERT_EQ(a.calls[k].x, b.calls[k].x)
                        << what << " at " << x << ", " << y << " sample " << k;
                    ASSERT_EQ(a.calls[k].y, b.calls[k].y)
                        << what << " at " << x << ", " << y << " sample " << k;
                }
                // Compares bytes, so float results that are NaN match when their bits agree; a
                // comparison by value would reject them.
                ASSERT_EQ(std::memcmp(&a.out, &b.out, sizeof(Pixel)), 0) << what << " at " << x << ", " << y;
                ASSERT_EQ(a.code, b.code);
            }
    }

} // namespace

// Every style (and indices outside them), every kind of routine, ordinary
// values and the ones where arithmetic goes astray: NaN, infinite, zero,
// subnormal and huge sizes and centres.
TEST(PlanFrame, PlannedRoutinesSampleAndWriteWhatTheGeneralOnesDo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Each set is centre x, centre y, size, angle. The odd values are spread over different fields
    // so that a failure points at one kind of arithmetic.
    const ShutterValues values[] = { { 11.5, 8.25, 20, 30 }, { 0, 0, 7.3, -45 }, { nan, 3, 20, 0 },
        { 5, inf, 20, 10 }, { 11, 8, 0, 0 }, { 11, 8, tiny, 0 }, { 11, 8, 1e300, 90 },
        { -1e12, 4e9, 35, nan }, { 22.999, 16.999, 100, 180 } };
    // Indices 0, 10 and INT32_MIN lie outside the styles 1 to 9, and the routine planned for them
    // must still agree with the general one.
    for (int32_t style : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, INT32_MIN }) {
        for (const ShutterValues& open : values) {
            ShutterValues turned = open;
            turned.angle = open.angle + 40;
            ShutterValues grown = open;
            // The added 3 makes a zero size change as well: 0 becomes 3, and 20 becomes 33.
            grown.size = open.size * 1.5 + 3;
            ShutterValues moved = open;
            // Even -1e12 + 6 is exact in a double, so the move is not lost to rounding.
            moved.cx = open.cx + 6;
            const std::string what = "style " + std::to_string(style) + ", size " + std::to_string(open.size);
            // Equal sets and a closed shutter plan the still routine.
            ExpectPlannedFrameIsTheGeneralOne<Pixel8>({ false, style, open, open }, 0, what.c_str());
            // A change of angle alone on a fixed grid plans the line blur for each style.
            ExpectPlannedFrameIsTheGeneralOne<Pixel16>({ false, style, open, turned }, 0x8000, what.c_str());
            // A change of size plans the step blur, or the line blur for styles 1, 6 and 9.
            ExpectPlannedFrameIsTheGeneralOne<PixelFloat>(
                { false, style, open, grown }, 0x8000, what.c_str());
            // The floating flag is what lets a moved centre reach the step blur; with a fixed grid
            // this would be a line blur.
            ExpectPlannedFrameIsTheGeneralOne<Pixel8>({ true, style, open, moved }, 0x8000, what.c_str());
        }
    }
}

} // namespace ornavel::test
