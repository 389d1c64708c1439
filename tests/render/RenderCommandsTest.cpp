/*
 * These tests drive the classic render, smart pre-render and smart render commands through a fake
 * host and check what the commands asked of it. FakeHost holds the call info, parameters and layer
 * bounds a test sets up, passes them in, and records check-outs, suite use, fills and pixel
 * iterations. The smart pair is tested in the order a host runs it: pre-render reports rects and
 * checks the layer out, then render takes the pixels and hands a sampling context to the
 * iteration. Later tests call DetectPixelFormat and RenderByPixelFormat on a RenderContext, which
 * carries the detected format from one call to the next.
 */
#include "render/RenderCommands.h"

#include "mapping/PixelRoutines.h"
#include "support/FakeHost.h"
#include "support/ThrownCode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ornavel::test {

// The missing suite access has to be noticed before anything else: an empty log shows that no
// suite was asked for, and zero format queries that the output world was not looked at.
TEST(RenderCommands, WithoutSuiteAccessEveryRenderCommandEndsWith516BeforeAnythingElse)
{
    FakeWorld input(kPixelFormatArgb32, 4, 4);
    FakeWorld output(kPixelFormatArgb32, 4, 4);
    for (const int32_t command : { kCommandRender, kCommandSmartPreRender, kCommandSmartRender }) {
        FakeHost host;
        host.callInfo.suiteAccess = nullptr;
        host.SetDefaultParameters(4, 4);
        host.layerBounds = { 0, 0, 4, 4 };
        HostError result = 0;
        if (command == kCommandRender)
            result = host.ClassicRender(input, output);
        else if (command == kCommandSmartPreRender)
            result = host.SmartPreRender({ 0, 0, 4, 4 });
        else
            result = host.SmartRender(&input, &output, { 0, 0, 4, 4 });
        EXPECT_EQ(result, kHostErrInternal) << command;
        EXPECT_TRUE(host.log.empty()) << command;
        EXPECT_EQ(output.formatQueries, 0);
    }
}

// Goes inward one level at a time: no parameter table, a table of null pointers, no output world,
// no extra record, then an extra record whose own members are null. Each level must end in the
// error code without a check-out or an iteration.
TEST(RenderCommands, MissingRecordsAre516RatherThanFollowed)
{
    FakeHost host;
    FakeWorld output(kPixelFormatArgb32, 4, 4);
    ParamRecord* noRecords[6] = {};
    SmartPreRenderExtra emptyPreRender {};
    SmartRenderExtra emptyRender {};

    EXPECT_EQ(host.Call(kCommandRender, nullptr, &output.world), kHostErrInternal);
    EXPECT_EQ(host.Call(kCommandRender, noRecords, &output.world), kHostErrInternal);
    // MainEntry is called directly here so that its third argument can be null while the call
    // info, parameters and output world are all present.
    EXPECT_EQ(MainEntry(kCommandRender, &host.callInfo, nullptr, host.paramPointers, &output.world, nullptr),
        kHostErrInternal);
    // Classic render without an output world: no format, nothing rendered.
    EXPECT_EQ(host.Call(kCommandRender, host.paramPointers, nullptr), kHostErrInternal);
    for (const int32_t command : { kCommandSmartPreRender, kCommandSmartRender }) {
        EXPECT_EQ(host.Call(command, host.paramPointers, nullptr, nullptr), kHostErrInternal) << command;
        EXPECT_EQ(MainEntry(command, nullptr, nullptr, nullptr, nullptr, nullptr), kHostErrInternal)
            << command;
    }
    // The extra record exists this time, but it is zero-initialised, so the pointers inside it are
    // null and need a check of their own.
    EXPECT_EQ(
        host.Call(kCommandSmartPreRender, host.paramPointers, nullptr, &emptyPreRender), kHostErrInternal);
    EXPECT_EQ(host.Call(kCommandSmartRender, host.paramPointers, nullptr, &emptyRender), kHostErrInternal);
    EXPECT_TRUE(host.checkouts.empty());
    EXPECT_TRUE(host.iterations.empty());
    EXPECT_TRUE(host.Balanced());
}

namespace {

    // Comparing raw bytes is right only while HostRect has no padding between its members.
    bool Same(const HostRect& a, const HostRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    ::testing::AssertionResult RectIs(const HostRect& actual, HostRect expected)
    {
        if (Same(actual, expected))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", "
                                             << actual.right << ", " << actual.bottom << ")";
    }

} // namespace

// The maximum rect is the whole layer whatever was requested; the result rect is the request with
// its edges clamped into the layer.
TEST(SmartPreRender, ReportsTheLayerAndTheRequestClampedIntoIt)
{
    // In the second case left -100 becomes -50, top 10 stays, right 800 becomes 690 and bottom 600
    // becomes 500. In the third the request lies right of the layer, so 700 and 900 both become
    // 640: an empty rect on the layer's edge, still 100 high, not an inverted one.
    const struct {
        HostRect layer, request, result;
    } cases[] = {
        { { -50, -20, 690, 500 }, { 0, 0, 640, 480 }, { 0, 0, 640, 480 } },
        { { -50, -20, 690, 500 }, { -100, 10, 800, 600 }, { -50, 10, 690, 500 } },
        { { 0, 0, 640, 480 }, { 700, 0, 900, 100 }, { 640, 0, 640, 100 } },
        { { 0, 0, 0, 480 }, { 0, 0, 640, 480 }, { 0, 0, 0, 480 } },
        { { 10, 480, 640, 0 }, { 0, 0, 640, 480 }, { 10, 480, 640, 0 } }, // inside out: empty, reported as is
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.layerBounds = c.layer;
        ASSERT_EQ(host.SmartPreRender(c.request), kHostErrNone);
        EXPECT_TRUE(RectIs(host.preRenderOutput.maxResultRect, c.layer));
        EXPECT_TRUE(RectIs(host.preRenderOutput.resultRect, c.result));
        EXPECT_TRUE(host.Balanced());
    }
}

// Pre-render checks the input layer out twice: first a one-pixel probe, then the full layer bounds
// in place of the requested rect.
TEST(SmartPreRender, ProbesOnePixelThenChecksOutTheWholeLayer)
{
    FakeHost host;
    host.callInfo.currentTime = 72;
    host.callInfo.timeStep = 3;
    host.callInfo.timeScale = 72;
    host.layerBounds = { -5, -6, 70, 80 };
    RenderRequest& asked = host.preRenderInput.request;
    // The nonzero field and preserveRgbOfZeroAlpha must arrive as 0 in both check-outs, while the
    // channel mask and the reserved word must be carried over. This shows the command edits a copy
    // of the request.
    asked.field = 2;
    asked.channelMask = 0xF;
    asked.preserveRgbOfZeroAlpha = 1;
    asked.reserved2[1] = 33;
    ASSERT_EQ(host.SmartPreRender({ 1, 2, 3, 4 }), kHostErrNone);

    // Must stop the test on failure, because the loop below indexes both entries.
    ASSERT_EQ(host.layerCheckouts.size(), 2u);
    const HostRect probe { 0, 0, 1, 1 };
    for (int i = 0; i < 2; ++i) {
        const FakeHost::LayerCheckout& checkout = host.layerCheckouts[static_cast<size_t>(i)];
        EXPECT_EQ(checkout.index, 0);
        // The two check-outs need different ids. The whole layer has id 0, the same id smart
        // render later uses to fetch the pixels; 9999 belongs to the probe.
        EXPECT_EQ(checkout.checkoutId, i == 0 ? 9999 : 0);
        EXPECT_TRUE(RectIs(checkout.request.rect, i == 0 ? probe : host.layerBounds));
        EXPECT_EQ(checkout.request.field, 0);
        EXPECT_EQ(checkout.request.preserveRgbOfZeroAlpha, 0);
        EXPECT_EQ(checkout.request.channelMask, 0xF);
        EXPECT_EQ(checkout.request.reserved2[1], 33);
        EXPECT_EQ(checkout.time, 72);
        EXPECT_EQ(checkout.timeStep, 3);
        EXPECT_EQ(checkout.timeScale, 72);
    }
    // The host's own request is left as it was.
    EXPECT_EQ(asked.field, 2);
    EXPECT_EQ(asked.preserveRgbOfZeroAlpha, 1);
}

// Either check-out may be refused, and the host's own code (17) must come back unchanged.
TEST(SmartPreRender, ARefusedCheckoutLeavesTheOutputUntouched)
{
    for (const int refused : { 0, 1 }) {
        FakeHost host;
        host.layerBounds = { 0, 0, 64, 64 };
        host.refuseLayerCheckoutAt = refused;
        host.refuseLayerCheckoutCode = 17;
        // A known byte pattern makes even a write of zeros visible in the comparison afterwards,
        // so results may be stored only once both check-outs have succeeded.
        std::memset(&host.preRenderOutput, 0x5A, sizeof host.preRenderOutput);
        const PreRenderOutput before = host.preRenderOutput;
        EXPECT_EQ(host.SmartPreRender({ 0, 0, 64, 64 }), 17);
        // The refused attempt is counted as well: refusing the first leaves one entry, so the
        // second is not tried, and refusing the second leaves two.
        EXPECT_EQ(host.layerCheckouts.size(), static_cast<size_t>(refused + 1));
        EXPECT_EQ(std::memcmp(&before, &host.preRenderOutput, sizeof before), 0);
    }
}

TEST(SmartRender, ChecksOutInputAndOutputAndPlacesThePatternAcrossTheOrigins)
{
    // Output origin (10, 20), input at (0, 0): M = 10, L = 20.
    FakeHost host;
    FakeWorld input(kPixelFormatArgb32, 1000, 500);
    FakeWorld output(kPixelFormatArgb32, 40, 30, 10, 20);
    host.SetDefaultParameters(1000, 500);
    // Parameter 5 is "Floating Center"; switched on, it makes the grid follow the centre point.
    host.paramValues[5] = FakeHost::Integer(1);
    host.callInfo.layerWidth = 1000;
    // The extent is smaller than the 40 by 30 world, so the test can tell that the iteration
    // covers the extent and not the full world. Its progress total is the number of rows, 27 - 3 =
    // 24.
    output.world.extent = { 2, 3, 38, 27 };
    ASSERT_EQ(host.SmartRender(&input, &output, { 10, 20, 50, 50 }), kHostErrNone);
    EXPECT_EQ(host.pixelCheckoutIds, std::vector<int32_t> { 0 });
    ASSERT_EQ(host.iterations.size(), 1u);
    EXPECT_EQ(host.iterations[0].destination, &output.world);
    EXPECT_TRUE(RectIs(host.iterations[0].area, output.world.extent));
    EXPECT_EQ(host.iterations[0].progressFinal, 24);
    const auto ctx = host.CapturedContext<SampleContext<Pixel8>>();
    EXPECT_EQ(ctx.samplingParams.sourceWorld, &input.world);
    // The centre stays at 500: taken from the output's origin it is 500 - 10 = 490, and moving
    // back onto the input adds M = 10 again.
    EXPECT_EQ(ctx.open.centerX, 500.0);
    EXPECT_EQ(ctx.open.centerY, 250.0);
    // The grid origin is the centre seen from the output, 500 - 10 = 490, less half a cell. The
    // cell is 200 for a layer width of 1000, so half is 100.
    EXPECT_EQ(ctx.open.gridOriginX, 490.0 - 100.0);
    EXPECT_EQ(ctx.open.gridOriginY, 230.0 - 100.0);
    EXPECT_TRUE(host.Balanced());
}

// Layer width and input width differ on purpose (2000 and 1000), so a mix-up of the two would
// show: the cell is a fifth of the layer width, 400, while the wrap is the input's size less one,
// 999 by 499.
TEST(SmartRender, TheCellFollowsTheLayerWidthAndTheWrapFollowsTheInputWorld)
{
    FakeHost host;
    // The input's origin is not zero, so the offsets are differences of origins: M = 5 - (-30) =
    // 35 and L = 6 - (-40) = 46.
    FakeWorld input(kPixelFormatArgb32, 1000, 500, -30, -40);
    FakeWorld output(kPixelFormatArgb32, 20, 10, 5, 6);
    host.SetDefaultParameters(1000, 500);
    host.callInfo.layerWidth = 2000;
    ASSERT_EQ(host.SmartRender(&input, &output, { 5, 6, 25, 16 }), kHostErrNone);
    const auto ctx = host.CapturedContext<SampleContext<Pixel8>>();
    EXPECT_EQ(ctx.open.cellSize, 400.0);
    EXPECT_EQ(ctx.wrapWidth, 999.0);
    EXPECT_EQ(ctx.wrapHeight, 499.0);
    // Without "Floating Center" the grid is centred on the middle of the
    // input, seen from the output's pixel (0, 0): M = 35, L = 46.
    EXPECT_EQ(ctx.open.gridOriginX, (500.0 - 200.0) - 35.0);
    EXPECT_EQ(ctx.open.gridOriginY, (250.0 - 200.0) - 46.0);
    // "Center" (500, 250) is measured from the output's origin, then moved
    // back onto the input.
    EXPECT_EQ(ctx.open.centerX, (500.0 - 5.0) + 35.0);
    EXPECT_EQ(ctx.open.centerY, (250.0 - 6.0) + 46.0);
}

// The width is multiplied by the pixel aspect before the cell is derived: 500 * 2 / 1 = 1000, and
// a fifth of that is 200. Without the aspect the cell would be 100.
TEST(SmartRender, TheReferenceWidthIsTheLayerWidthInSquarePixels)
{
    // Pixels twice as wide as high: 500 layer pixels are 1000 layer units.
    FakeHost host;
    FakeWorld input(kPixelFormatArgb32, 500, 500);
    FakeWorld output(kPixelFormatArgb32, 10, 10);
    host.SetDefaultParameters(500, 500);
    host.callInfo.pixelAspect = { 2, 1 };
    host.callInfo.layerWidth = 500;
    ASSERT_EQ(host.SmartRender(&input, &output, { 0, 0, 10, 10 }), kHostErrNone);
    EXPECT_EQ(host.CapturedContext<SampleContext<Pixel8>>().open.cellSize, 200.0);
}

// The request is 190 high but has no width, which is enough to make it empty. The fill's own
// result becomes the command's result, so both success and an error code are tried.
TEST(SmartRender, AnEmptyRequestClearsTheOutputWithoutRendering)
{
    for (const HostError fillResult : { 0, 21 }) {
        FakeHost host;
        host.fillResult = fillResult;
        FakeWorld input(kPixelFormatArgb32, 0, 8); // not looked at
        FakeWorld output(kPixelFormatArgb32, 4, 4);
        output.FillPattern();
        EXPECT_EQ(host.SmartRender(&input, &output, { 10, 10, 10, 200 }), fillResult);
        ASSERT_EQ(host.fills.size(), 1u);
        // The fill gets neither a colour nor a rect, only the output world.
        EXPECT_FALSE(host.fills[0].withColour);
        EXPECT_FALSE(host.fills[0].withRect);
        EXPECT_EQ(host.fills[0].world, &output.world);
        EXPECT_TRUE(host.checkouts.empty());
        EXPECT_TRUE(host.iterations.empty());
        EXPECT_TRUE(host.acquisitions.empty());
    }
}

// Two kinds of ending: a refused check-out returns the host's code, while a missing or empty world
// is no error and returns kHostErrNone. None of them clears the output, unlike an empty request.
// What was checked out before the failure must still be balanced.
TEST(SmartRender, FailedCheckoutsMissingWorldsAndEmptyWorldsEndTheCommand)
{
    FakeWorld good(kPixelFormatArgb32, 4, 4);
    FakeWorld noWidth(kPixelFormatArgb32, 0, 4);
    FakeWorld noHeight(kPixelFormatArgb32, 4, -1);
    const struct {
        const char* what;
        HostError refusePixels, refuseOutput;
        FakeWorld *input, *output;
        HostError result;
    } cases[] = {
        { "input check-out refused", 31, 0, &good, &good, 31 },
        { "output check-out refused", 0, 32, &good, &good, 32 },
        { "no input world", 0, 0, nullptr, &good, kHostErrNone },
        { "no output world", 0, 0, &good, nullptr, kHostErrNone },
        { "input without width", 0, 0, &noWidth, &good, kHostErrNone },
        { "output with negative height", 0, 0, &good, &noHeight, kHostErrNone },
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.SetDefaultParameters(4, 4);
        host.refusePixelsCode = c.refusePixels;
        host.refuseOutputCode = c.refuseOutput;
        EXPECT_EQ(host.SmartRender(c.input, c.output, { 0, 0, 4, 4 }), c.result) << c.what;
        EXPECT_TRUE(host.iterations.empty()) << c.what;
        EXPECT_TRUE(host.fills.empty()) << c.what;
        EXPECT_TRUE(host.checkouts.empty()) << c.what;
        EXPECT_TRUE(host.Balanced()) << c.what;
    }
}

// With equal origins and a request for the full frame, the smart and classic paths must give
// identical pixels.
TEST(SmartRender, TheWholeFrameMatchesAClassicRenderAtEveryDepth)
{
    for (const int32_t format : { kPixelFormatArgb32, kPixelFormatArgb64, kPixelFormatArgb128 }) {
        for (const bool blur : { false, true }) {
            FakeWorld input(format, 64, 48);
            input.FillPattern();
            FakeWorld classic(format, 64, 48);
            FakeWorld smart(format, 64, 48);
            // Both hosts are set up by the same lambda, so the command used is the only difference
            // between the two renders.
            const auto render = [&](FakeHost& host) {
                host.callInfo.layerWidth = 64;
                host.paramValues[1] = FakeHost::Point(20.5, 30.25);
                host.paramValues[2] = FakeHost::Fixed(13.0);
                host.paramValues[3] = FakeHost::Integer(3);
                host.paramValues[4] = FakeHost::Fixed(17.0);
                host.paramValues[5] = FakeHost::Integer(1);
                if (blur) {
                    host.callInfo.timeStep = 10;
                    host.callInfo.shutterAngle = 0x10000;
                    // Gives parameter 2 the value 15.0 at time 10, one time step on, against 13.0
                    // otherwise, so that the blurred render has a change to work on.
                    host.paramValuesAt[{ 2, 10 }] = FakeHost::Fixed(15.0);
                }
            };
            FakeHost classicHost;
            render(classicHost);
            ASSERT_EQ(classicHost.ClassicRender(input, classic), kHostErrNone);
            FakeHost smartHost;
            render(smartHost);
            ASSERT_EQ(smartHost.SmartRender(&input, &smart, { 0, 0, 64, 48 }), kHostErrNone);
            EXPECT_TRUE(classic.SamePixels(smart)) << format << " blur " << blur;
            // Guards against a hollow match: two outputs that were never written would also be
            // equal.
            const FakeWorld untouched(format, 64, 48);
            EXPECT_FALSE(classic.SamePixels(untouched)) << format << " blur " << blur;
        }
    }
}

// The first answer is kept in the context, so the second call neither queries the world nor
// acquires the suite again. The log also shows the suite is released within the call, while the
// context is still alive.
TEST(DetectPixelFormat, AsksTheHostOnceForTwoCalls)
{
    FakeHost host;
    FakeWorld output(kPixelFormatArgb128, 4, 4);
    RenderContext context(host.callInfo, &output.world);
    EXPECT_EQ(context.pixelFormat, kPixelFormatInvalid);
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatArgb128);
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatArgb128);
    EXPECT_EQ(output.formatQueries, 1);
    EXPECT_EQ(
        host.log, (std::vector<std::string> { "acquire PF World Suite v2", "release PF World Suite v2" }));
}

// Four ways to be without a usable world suite: the host refuses it, does not have it, returns it
// together with an error, or returns one with a null function. All must lead to the same fallback.
TEST(DetectPixelFormat, WithoutTheWorldSuiteFlagBitZeroChoosesSixteenBitAndFloatIsNeverGuessed)
{
    enum Failure { Refused, Missing, ErrorWithSuite, NoFunction };
    const WorldSuite2 noFunction {};
    for (const Failure failure : { Refused, Missing, ErrorWithSuite, NoFunction }) {
        for (const int32_t format : { kPixelFormatArgb32, kPixelFormatArgb64, kPixelFormatArgb128 }) {
            FakeHost host;
            if (failure == Refused)
                host.refusedSuites.insert(HOST_SUITE_WORLD);
            if (failure == Missing)
                host.suites.erase(HOST_SUITE_WORLD);
            if (failure == ErrorWithSuite)
                host.errorWithSuite.insert(HOST_SUITE_WORLD);
            if (failure == NoFunction)
                host.suites[HOST_SUITE_WORLD] = &noFunction;
            FakeWorld output(format, 2, 2);
            {
                // The inner scope ends the context before the balance is checked.
                RenderContext context(host.callInfo, &output.world);
                // The fallback can only tell two depths apart, so a float world is taken for the
                // 8-bit format.
                const int32_t expected
                    = format == kPixelFormatArgb64 ? kPixelFormatArgb64 : kPixelFormatArgb32;
                EXPECT_EQ(DetectPixelFormat(context), expected) << failure << " " << format;
            }
            EXPECT_EQ(output.formatQueries, 0);
            // A suite that came back is released, even with an error.
            EXPECT_TRUE(host.Balanced()) << failure;
        }
    }
}

// A failed detection must not be remembered: the context keeps kPixelFormatInvalid, and the next
// call tries again.
TEST(DetectPixelFormat, NoOutputWorldOrNoAnswerLeavesTheSentinelAndAsksAgainLater)
{
    FakeHost host;
    FakeWorld output(kPixelFormatArgb64, 2, 2);
    output.answersFormat = false;
    RenderContext context(host.callInfo, nullptr);
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatInvalid);
    EXPECT_TRUE(host.log.empty());

    context.outputWorld = &output.world;
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatInvalid);
    EXPECT_EQ(ThrownCode([&] { RenderByPixelFormat(context); }), kHostErrInternal);
    // One query came from the direct call and one from RenderByPixelFormat, which detects for
    // itself and throws before it reads a parameter.
    EXPECT_EQ(output.formatQueries, 2);
    EXPECT_TRUE(host.checkouts.empty());
    EXPECT_TRUE(host.iterations.empty());

    output.answersFormat = true;
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatArgb64);
}

// Without the world suite, 16-bit is still found by the flag, but float is rendered as 8-bit, with
// the 8-bit sampling suite to match.
TEST(RenderByPixelFormat, RendersThroughTheMemberOfTheDetectedDepth)
{
    const struct {
        int32_t format;
        bool worldSuite;
        int32_t rendered;
        const char* samplingSuite;
    } cases[] = {
        { kPixelFormatArgb32, true, kPixelFormatArgb32, HOST_SUITE_SAMPLING8 },
        { kPixelFormatArgb64, true, kPixelFormatArgb64, HOST_SUITE_SAMPLING16 },
        { kPixelFormatArgb128, true, kPixelFormatArgb128, HOST_SUITE_SAMPLING_FLOAT },
        { kPixelFormatArgb64, false, kPixelFormatArgb64, HOST_SUITE_SAMPLING16 },
        { kPixelFormatArgb128, false, kPixelFormatArgb32, HOST_SUITE_SAMPLING8 },
    };
    for (const auto& c : cases) {
        FakeHost host;
        if (!c.worldSuite)
            host.refusedSuites.insert(HOST_SUITE_WORLD);
        host.SetDefaultParameters(8, 8);
        FakeWorld input(c.format, 8, 8);
        FakeWorld output(c.format, 8, 8);
        // The fallback may pick a depth that does not match the worlds; the
        // routine is then run on the wrong pixel type, so only the choice
        // is looked at, not the pixels.
        host.sampleResult = c.rendered == c.format ? kHostErrNone : 5;
        // The result is not checked, since the mismatched case makes sampling fail with 5 on
        // purpose.
        host.ClassicRender(input, output);
        ASSERT_EQ(host.iterations.size(), 1u) << c.format;
        EXPECT_EQ(host.iterations[0].pixelFormat, c.rendered) << c.format;
        EXPECT_EQ(host.acquisitions.count(c.samplingSuite), 1u) << c.format;
        EXPECT_TRUE(host.Balanced());
    }
}

// An answer that is not a known format is not replaced by the fallback: the suite did work, so
// guessing a depth could run the wrong routine on the pixels.
TEST(RenderByPixelFormat, AnUnknownFormatReturns516WithoutReadingAParameter)
{
    FakeHost host;
    FakeWorld input(kPixelFormatArgb32, 4, 4);
    FakeWorld output(kPixelFormatArgb32, 4, 4);
    // The world is built with a known format first, and only then made to report an unknown one.
    output.pixelFormat = static_cast<int32_t>(HOST_PIXEL_CODE('a', '6', '4', 'x'));
    EXPECT_EQ(host.ClassicRender(input, output), kHostErrInternal);
    EXPECT_TRUE(host.checkouts.empty());
    EXPECT_TRUE(host.iterations.empty());
    EXPECT_TRUE(host.Balanced());
}

} // namespace ornavel::test
