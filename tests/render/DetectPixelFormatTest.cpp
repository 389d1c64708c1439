/*
 * Checks how the pixel format of the output world is found and how it picks the depth to render
 * at. DetectPixelFormat asks the host through the world suite and keeps the answer in the
 * context's pixelFormat, where kPixelFormatInvalid means that nothing is known yet. When the suite
 * cannot be used, a choice between 8 and 16 bits takes its place. RenderByPixelFormat detects
 * first, then renders with the sampling suite of that depth, or returns kHostErrInternal before a
 * parameter is checked out.
 */
#include "render/DetectPixelFormat.h"
#include "render/RenderByPixelFormat.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

namespace ornavel::test {

TEST(DetectPixelFormat, AsksTheHostOnceForTwoCalls)
{
    FakeHost host;
    FakeWorld output(kPixelFormatArgb128, 4, 4);
    RenderContext context(host.callInfo, host.callResult, nullptr, &output.world);
    EXPECT_EQ(context.pixelFormat, kPixelFormatInvalid);
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatArgb128);
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatArgb128);
    // The first answer stays in the context, so the second call neither queries the world nor
    // acquires the suite again; the log holds a single pair.
    EXPECT_EQ(output.formatQueries, 1);
    EXPECT_EQ(
        host.log, (std::vector<std::string> { "acquire PF World Suite v2", "release PF World Suite v2" }));
}

TEST(DetectPixelFormat, WithoutTheWorldSuiteFlagBitZeroChoosesSixteenBitAndFloatIsNeverGuessed)
{
    // The first two yield no suite, ErrorWithSuite yields one together with an error, and
    // NoFunction yields one whose function pointer is null.
    enum Failure { Refused, Missing, ErrorWithSuite, NoFunction };
    // Declared outside the loop because the hosts created inside it are given its address.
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
                RenderContext context(host.callInfo, host.callResult, nullptr, &output.world);
                // The fallback can only tell 16-bit from the rest, so a float world comes out as
                // 8-bit.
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

TEST(DetectPixelFormat, NoOutputWorldOrNoAnswerLeavesTheSentinelAndAsksAgainLater)
{
    FakeHost host;
    FakeWorld output(kPixelFormatArgb64, 2, 2);
    output.answersFormat = false;
    RenderContext context(host.callInfo, host.callResult, nullptr, nullptr);
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatInvalid);
    // A null output world ends the call before the suite is acquired, hence the empty log.
    EXPECT_TRUE(host.log.empty());

    context.outputWorld = &output.world;
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatInvalid);
    EXPECT_EQ(RenderByPixelFormat(context), kHostErrInternal);
    // One query comes from DetectPixelFormat and one from RenderByPixelFormat: the sentinel is not
    // taken as an answer, so each call asks again.
    EXPECT_EQ(output.formatQueries, 2);
    EXPECT_TRUE(host.checkouts.empty());
    EXPECT_TRUE(host.iterations.empty());

    output.answersFormat = true;
    EXPECT_EQ(DetectPixelFormat(context), kPixelFormatArgb64);
}

TEST(RenderByPixelFormat, RendersThroughTheMemberOfTheDetectedDepth)
{
    // With worldSuite false the fallback decides: a 16-bit world still renders as 16-bit, while a
    // float world goes to the 8-bit member.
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
        host.ClassicRender(input, output);
        ASSERT_EQ(host.iterations.size(), 1u) << c.format;
        EXPECT_EQ(host.iterations[0].pixelFormat, c.rendered) << c.format;
        EXPECT_EQ(host.acquisitions.count(c.samplingSuite), 1u) << c.format;
        EXPECT_TRUE(host.Balanced());
    }
}

TEST(RenderByPixelFormat, AnUnknownFormatReturns516WithoutReadingAParameter)
{
    FakeHost host;
    FakeWorld input(kPixelFormatArgb32, 4, 4);
    FakeWorld output(kPixelFormatArgb32, 4, 4);
    // Only the format reported for the output is unknown; the input stays a valid 8-bit world, so
    // the output alone decides.
    output.pixelFormat = static_cast<int32_t>(HOST_PIXEL_CODE('a', '6', '4', 'x'));
    EXPECT_EQ(host.ClassicRender(input, output), kHostErrInternal);
    EXPECT_TRUE(host.checkouts.empty());
    EXPECT_TRUE(host.iterations.empty());
    EXPECT_TRUE(host.Balanced());
}

} // namespace ornavel::test
