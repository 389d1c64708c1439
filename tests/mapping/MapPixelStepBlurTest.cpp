/*
 * Checks MapPixelStepBlur through the sampler calls it makes and the pixel it returns. The routine
 * moves the whole placement from the open set (fields ending in 0) towards the close set (ending
 * in 1) in eight steps and averages one sample from each. Its positions are held against
 * MapPixelStill run on a placement mixed by hand, and scripted sampler answers then pin down the
 * averaging and the returned code.
 */
#include "mapping/PixelRoutines.h"

#include "mapping/MappingContexts.h"
#include "mapping/SamplerDouble.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ornavel::test {

namespace {

    // "Flip Flop" (it uses the half cell) with all sixteen placement values
    // apart, the shutter-close set turned by a quarter and a bit.
    template <typename Pixel> SampleContext<Pixel> MovingContext()
    {
        SampleContext<Pixel> c = DefaultContext<Pixel>();
        c.styleIndex = 4;
        c.wrapWidth = 1999;
        c.wrapHeight = 1499;
        c.gridOriginX1 = 310;
        c.gridOriginY1 = 95;
        c.centerX1 = 620;
        c.centerY1 = 340;
        c.cellSize1 = 260;
        c.halfCell1 = 130;
        // A true rotation, since 0.0784 + 0.9216 = 1.
        c.cos1 = 0.28;
        c.sin1 = -0.96;
        return c;
    }

    double Mix(double open, double close, double t) { return (close - open) * t + open; }

} // namespace

TEST(MapPixelStepBlur, EachStepIsTheStillSampleOfThePlacementMixedSoFar)
{
    const SampleContext<Pixel16> c = MovingContext<Pixel16>();
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 123, 45 }, { 517, 260 }, { 999, 499 } }) {
        SCOPED_TRACE(testing::Message() << "pixel (" << x << ", " << y << ")");
        const RoutineRun<Pixel16> run = RunRoutine<Pixel16>(MapPixelStepBlur<Pixel16>, c, { {} }, x, y);
        ASSERT_EQ(run.calls.size(), 8u);
        for (int k = 0; k < 8; ++k) {
            // Runs from 0 to 0.875, so the first step is the open placement and the close
            // placement itself is never sampled. Eighths are exact in binary.
            const double t = k / 8.0;
            SampleContext<Pixel16> still = c;
            // Only the open set is replaced. Style, wrap sizes and the rest stay those of the
            // blurred run, so the placement alone can cause a difference.
            still.gridOriginX0 = Mix(c.gridOriginX0, c.gridOriginX1, t);
            still.gridOriginY0 = Mix(c.gridOriginY0, c.gridOriginY1, t);
            still.centerX0 = Mix(c.centerX0, c.centerX1, t);
            still.centerY0 = Mix(c.centerY0, c.centerY1, t);
            still.cellSize0 = Mix(c.cellSize0, c.cellSize1, t);
            still.halfCell0 = Mix(c.halfCell0, c.halfCell1, t);
            still.cos0 = Mix(c.cos0, c.cos1, t);
            still.sin0 = Mix(c.sin0, c.sin1, t);
            const RoutineRun<Pixel16> expected
                = RunRoutine<Pixel16>(MapPixelStill<Pixel16>, still, { {} }, x, y);
            // Compared without tolerance: rounding that moves a position by a single 16.16 unit
            // fails here.
            EXPECT_EQ(run.calls[k].x, expected.calls[0].x) << "step " << k;
            EXPECT_EQ(run.calls[k].y, expected.calls[0].y) << "step " << k;
        }
    }
}

TEST(MapPixelStepBlur, AHalfTurnSamplesTheMixedCentreAtTheMiddleStep)
{
    // The cosine and sine are mixed as plain numbers: halfway between a pair
    // and its negation both are 0, and every pixel lands on the centre.
    SampleContext<Pixel8> c = DefaultContext<Pixel8>();
    c.cos1 = -c.cos0;
    c.sin1 = -c.sin0;
    c.centerX1 = 540;
    c.centerY1 = 310;
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 77, 401 }, { 998, 3 } }) {
        const RoutineRun<Pixel8> run = RunRoutine<Pixel8>(MapPixelStepBlur<Pixel8>, c, { {} }, x, y);
        ASSERT_EQ(run.calls.size(), 8u);
        // Step 4 has t = 0.5, and 520 is halfway between an open centre of 500 and the close
        // centre of 540. Likewise 280 lies between 250 and 310.
        EXPECT_EQ(run.calls[4].x, 520 * 65536) << x;
        EXPECT_EQ(run.calls[4].y, 280 * 65536) << y;
    }
}

TEST(MapPixelStepBlur, AveragesEightSamplesAndOrsTheirCodes)
{
    // Eight opaque samples of red 200, one of them reported with a code.
    std::vector<SamplerDouble<Pixel8>::Answer> script(8, { { 255, 200, 0, 0 } });
    script[3].code = 2;
    script[6].code = 0x40;
    const RoutineRun<Pixel8> run
        = RunRoutine<Pixel8>(MapPixelStepBlur<Pixel8>, MovingContext<Pixel8>(), script);
    EXPECT_EQ(run.calls.size(), 8u);
    // The codes are joined bit by bit, 0x2 | 0x40, and neither stops the remaining samples.
    EXPECT_EQ(run.code, 0x42);
    // The alpha sum starts at 1e-7, so red is 408000 / 2040.0000001, a hair below 200, and
    // truncation makes it 199.
    ExpectPixel(run.out, { 255, 199, 0, 0 });

    const RoutineRun<PixelFloat> transparent = RunRoutine<PixelFloat>(
        MapPixelStepBlur<PixelFloat>, MovingContext<PixelFloat>(), { { { 0, 1, 1, 1 } } });
    // Transparent samples add nothing, which leaves the 1e-7 start times the step of one eighth.
    // The colours have zero weight and stay 0.
    EXPECT_EQ(transparent.out.alpha, static_cast<float>(1e-7 * 0.125));
    EXPECT_EQ(transparent.out.red, 0.0f);
}

} // namespace ornavel::test
