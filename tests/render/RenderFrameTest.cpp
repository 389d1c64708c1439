/*
 * Renders whole frames through the classic command and inspects what reaches the host's iterate
 * call: the captured SampleContext, the chosen pixel routine and the log of checkouts and suites.
 * ClassicFrame bundles a FakeHost with a patterned input and an output; a test changes the host's
 * call info or parameters, calls Render, and only then reads Context or the logs. Values at the
 * shutter-open time land in the fields ending in 0, those at shutter close in the fields ending in
 * 1. Later tests break one step at a time and check the returned code and that resources went
 * back.
 */
#include "mapping/PixelRoutines.h"
#include "mapping/SampleContext.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

namespace ornavel::test {

namespace {

    // A classic render of a patterned input with the effect's defaults.
    struct ClassicFrame {
        // Layer size and world size agree here. A test that wants downsampling or another aspect
        // changes the call info afterwards, before Render.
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
        // Reads the capture as a Pixel8 context, so it fits only frames of the default format. It
        // needs an iteration to have been recorded.
        SampleContext<Pixel8> Context() const { return host.CapturedContext<SampleContext<Pixel8>>(); }
        // The render sees the input as the world inside parameter record 0, so the sampler's
        // source is compared with this address and not with that of the input member.
        World* RenderedInput() { return &host.paramRecords[0].value.layer; }

        FakeHost host;
        FakeWorld input;
        FakeWorld output;
    };

    // Casts a routine to the host's common function type so it can be compared with the recorded
    // one. Pixel cannot be deduced from a nested type, so callers have to name it.
    template <typename Pixel>
    FakeHost::AnyFunction RoutineId(typename PixelTraits<Pixel>::PixelFunction routine)
    {
        return reinterpret_cast<FakeHost::AnyFunction>(routine);
    }

    // Covers the eight close-time fields. The test is numeric, so a negative zero also counts as
    // empty.
    bool ShutterCloseSetIsEmpty(const SampleContext<Pixel8>& c)
    {
        for (double v : { c.gridOriginX1, c.gridOriginY1, c.centerX1, c.centerY1, c.cellSize1, c.halfCell1,
                 c.cos1, c.sin1 })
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
    // 20 percent of 1000 gives 200. Half a cell, 100, taken from the input's middle (500, 250)
    // puts the grid origin at (400, 150).
    EXPECT_EQ(c.cellSize0, 200.0);
    EXPECT_EQ(c.halfCell0, 100.0);
    EXPECT_EQ(c.gridOriginX0, 400.0);
    EXPECT_EQ(c.gridOriginY0, 150.0);
    EXPECT_EQ(c.centerX0, 500.0);
    EXPECT_EQ(c.centerY0, 250.0);
    // The host's cosine and sine of exactly -pi (the sine's residue depends
    // on the host's C library).
    EXPECT_EQ(c.cos0, frame.host.utilities.cosine(-3.141592653589793));
    EXPECT_EQ(c.sin0, frame.host.utilities.sine(-3.141592653589793));
    // Shows that the sine really comes from the host's function, residue included, and is not
    // replaced by an exact zero.
    EXPECT_NE(c.sin0, 0.0);
    // One pixel less than the size, so the wrap ends on the last column and row: 999 and 499.
    EXPECT_EQ(c.wrapWidth, 999.0);
    EXPECT_EQ(c.wrapHeight, 499.0);
    EXPECT_EQ(c.scaleX, 1.0);
    EXPECT_EQ(c.scaleY, 1.0);
    EXPECT_EQ(c.toFixedX, 65536.0);
    EXPECT_EQ(c.toFixedY, 65536.0);
    // The style parameter counts from one and the index from zero, so it is one less than the
    // parameter.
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
    // Progress counts rows, not pixels.
    EXPECT_EQ(iteration.progressFinal, 500);
    EXPECT_EQ(iteration.source, nullptr);
    EXPECT_EQ(std::memcmp(&iteration.area, &frame.output.world.extent, sizeof(HostRect)), 0);
    EXPECT_EQ(iteration.destination, &frame.output.world);
    EXPECT_EQ(iteration.routine, RoutineId<Pixel8>(MapPixelStill<Pixel8>));
    // The still routine takes a single sample per pixel, 500000 here.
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
    // The phase puts the opening at 100 + 10 = 110, and the angle puts the close 20 later, at 130.
    info.shutterPhase = 0x4000; // 90 degrees: 10 units
    ASSERT_EQ(frame.Render(), kHostErrNone);

    // Parameters 5 and 3 are read at the open time only; 1, 2 and 4 are read again at the close.
    // Each parameter is released before the next checkout. The sampling suite wraps the iterate
    // suite, since the pixel routine calls its sample function while iterating.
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
    EXPECT_EQ(frame.host.iterations.at(0).routine, RoutineId<Pixel8>(MapPixelStill<Pixel8>));
}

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
        { "rotation", 4, FakeHost::Fixed(90.0), false, RoutineId<Pixel8>(MapPixelLineBlur<Pixel8>) },
        { "size", 2, FakeHost::Fixed(40.0), false, RoutineId<Pixel8>(MapPixelStepBlur<Pixel8>) },
        { "floating centre", 1, FakeHost::Point(30.0, 10.0), true,
            RoutineId<Pixel8>(MapPixelStepBlur<Pixel8>) },
    };
    for (const auto& c : cases) {
        ClassicFrame frame(100, 50);
        frame.host.callInfo.timeStep = 48;
        frame.host.callInfo.shutterAngle = 0x8000;
        frame.host.paramValues[5] = FakeHost::Integer(c.floating ? 1 : 0);
        frame.host.paramValues[3] = FakeHost::Integer(2);
        // Overrides one parameter at the close time only: half of step 48 is 24. The open time
        // keeps the default, and this difference is what selects a blur.
        frame.host.paramValuesAt[{ c.index, 24 }] = c.close;
        ASSERT_EQ(frame.Render(), kHostErrNone) << c.what;
        EXPECT_EQ(frame.host.iterations.at(0).routine, c.routine) << c.what;

        const SampleContext<Pixel8> ctx = frame.Context();
        // Expected close values: the overridden parameter takes the row's value and the rest keep
        // the defaults of size 20, centre (50, 25) and angle 0.
        const double size1 = c.index == 2 ? 40.0 : 20.0;
        const double cx1 = c.index == 1 ? 30.0 : 50.0;
        const double cy1 = c.index == 1 ? 10.0 : 25.0;
        // Half a turn is added before the sign flips and degrees become radians, so 90 gives -270
        // degrees, about -4.712.
        const double theta1 = ((c.index == 4 ? 90.0 : 0.0) + 180.0) * -0.017453292519943295;
        EXPECT_EQ(ctx.cellSize1, (100.0 * size1) * 0.01) << c.what;
        EXPECT_EQ(ctx.halfCell1, ctx.cellSize1 * 0.5) << c.what;
        // With a floating centre the grid follows the moved point: 30 - 10 = 20. Otherwise it
        // stays on the input's middle, and the size row gives 50 - 20 = 30.
        EXPECT_EQ(ctx.gridOriginX1, c.floating ? cx1 - ctx.halfCell1 : 50.0 - ctx.halfCell1) << c.what;
        EXPECT_EQ(ctx.gridOriginY1, c.floating ? cy1 - ctx.halfCell1 : 25.0 - ctx.halfCell1) << c.what;
        EXPECT_EQ(ctx.centerX1, cx1) << c.what;
        EXPECT_EQ(ctx.centerY1, cy1) << c.what;
        EXPECT_EQ(ctx.cos1, frame.host.utilities.cosine(theta1)) << c.what;
        EXPECT_EQ(ctx.sin1, frame.host.utilities.sine(theta1)) << c.what;
        // The shutter-open set is untouched by the close values.
        EXPECT_EQ(ctx.cellSize0, 20.0) << c.what;
        EXPECT_EQ(ctx.centerX0, 50.0) << c.what;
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
        // The pointer must be checked before iteration starts. The rotation row selects the line
        // blur and is refused; the size row selects the step blur and still renders.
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
        EXPECT_EQ(ctx.wrapWidth, w - c.scaleX) << c.what;
        EXPECT_EQ(ctx.wrapHeight, h - c.scaleY) << c.what;
        EXPECT_EQ(ctx.cellSize0, 200.0) << c.what;
        EXPECT_EQ(ctx.gridOriginX0, 400.0) << c.what;
        EXPECT_EQ(ctx.gridOriginY0, h * 0.5 - 100.0) << c.what;
        EXPECT_EQ(ctx.centerX0, 500.0) << c.what;
        EXPECT_EQ(ctx.centerY0, h * 0.5) << c.what;
    }
}

TEST(RenderFrame, AStyleOutsideTheRangeReachesTheFoldUnchanged)
{
    for (const int32_t style : { 0, 12, -4, INT32_MIN }) {
        ClassicFrame frame(4, 4);
        frame.host.paramValues[3] = FakeHost::Integer(style);
        // The result is not checked; what matters is the index in the captured context.
        frame.Render();
        // Subtracting as unsigned makes INT32_MIN wrap to 2147483647, where a signed subtraction
        // would overflow. Style 0 becomes -1 and 12 becomes 11, with no clamping.
        EXPECT_EQ(frame.Context().styleIndex, static_cast<int32_t>(static_cast<uint32_t>(style) - 1u))
            << style;
    }
}

TEST(RenderFrame, AHostCodeFromAPixelIsReturnedUnchanged)
{
    ClassicFrame frame(4, 4);
    // The sampler returns this for a pixel; it has to travel through the pixel routine and iterate
    // to the command's result.
    frame.host.sampleResult = 123;
    EXPECT_EQ(frame.Render(), 123);
    EXPECT_TRUE(frame.host.Balanced());
}

TEST(RenderFrame, ARefusedCheckoutEndsTheRenderWithTheHostsCodeAndReleasesWhatWasCheckedOut)
{
    // Eight checkouts take place even with the default shutter: five at the open time and three at
    // the close. Each is refused in turn with its own code, so the result tells which one ended
    // the render.
    for (int refused = 0; refused < 8; ++refused) {
        ClassicFrame frame(4, 4);
        frame.host.refuseCheckoutAt = refused;
        frame.host.refuseCheckoutCode = 40 + refused;
        EXPECT_EQ(frame.Render(), 40 + refused);
        // Only the checkouts that succeeded are released. With the third refused, index 2, there
        // are two releases.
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
        // Runs inside the fake iterate call, while both suites are held. A thrown int32_t becomes
        // the result as it is, and bad_alloc becomes the out-of-memory code.
        std::function<void()> duringIterate;
        HostError result;
    } cases[] = {
        { "no sampling suite", HOST_SUITE_SAMPLING16, nullptr, kHostErrInternal },
        { "no iterate suite after the sampler", HOST_SUITE_ITERATE16, nullptr, kHostErrInternal },
        { "a code thrown inside iterate", nullptr, [] { throw int32_t { -9 }; }, -9 },
        { "out of memory inside iterate", nullptr, [] { throw std::bad_alloc(); }, kHostErrOutOfMemory },
    };
    for (const auto& c : cases) {
        ClassicFrame frame(4, 4, kPixelFormatArgb64);
        if (c.missingSuite != nullptr)
            frame.host.refusedSuites.insert(c.missingSuite);
        frame.host.duringIterate = c.duringIterate;
        EXPECT_EQ(frame.Render(), c.result) << c.what;
        EXPECT_TRUE(frame.host.Balanced()) << c.what;
        // When the iterate suite is the missing one, the sampler has already been acquired and
        // must still be released.
        const bool samplerAcquired
            = c.missingSuite == nullptr || std::strcmp(c.missingSuite, HOST_SUITE_ITERATE16) == 0;
        EXPECT_EQ(frame.host.acquisitions[HOST_SUITE_SAMPLING16], samplerAcquired ? 1 : 0) << c.what;
    }
}

} // namespace ornavel::test
