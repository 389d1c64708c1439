#include "mapping/PixelRoutines.h"

#include "mapping/MappingContexts.h"
#include "mapping/SamplerDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace ornavel::test {

namespace {

    // The pixel (0, 0) of this context starts at the source position (0, 0)
    // and ends at (dx, dy).
    template <typename Pixel> SampleContext<Pixel> PathContext(double dx, double dy)
    {
        SampleContext<Pixel> c = PlainContext<Pixel>();
        c.open.centerX = c.open.centerY = 0;
        c.close.centerX = dx;
        c.close.centerY = dy;
        return c;
    }

    template <typename Pixel>
    RoutineRun<Pixel> LineBlur(
        const SampleContext<Pixel>& c, std::vector<typename SamplerDouble<Pixel>::Answer> script = { {} })
    {
        return RunRoutine<Pixel>(MapPixelLineBlur<Pixel>, c, std::move(script));
    }

    // Within one 16.16 step of the layer position p at full resolution.
    void ExpectAt(HostFixed fixed, double p) { EXPECT_LE(std::abs(fixed - p * 65536), 1.0) << p; }

} // namespace

TEST(MapPixelLineBlur, SampleCountFollowsThePathLengthAndStartsAtShutterOpen)
{
    const struct {
        const char* what;
        double dx, dy;
        size_t samples;
        int squareRoots;
    } cases[] = {
        { "coinciding placements", 0, 0, 1, 1 },
        { "d2 1.98", std::sqrt(1.98), 0, 1, 1 },
        { "d2 1.99", std::sqrt(1.99), 0, 2, 1 },
        { "d2 100", 6, 8, 8, 1 },
        { "d2 exactly 446", 21, std::sqrt(5.0), 15, 1 },
        { "d2 446.0000001", std::sqrt(446.0000001), 0, 16, 0 },
        { "a long path", 300, 400, 16, 0 },
    };
    ASSERT_EQ(21.0 * 21.0 + std::sqrt(5.0) * std::sqrt(5.0), 446.0);
    ASSERT_GT(std::sqrt(446.0000001) * std::sqrt(446.0000001), 446.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RoutineRun<Pixel8> run = LineBlur(PathContext<Pixel8>(c.dx, c.dy));
        EXPECT_EQ(run.squareRoots, c.squareRoots);
        ASSERT_EQ(run.calls.size(), c.samples);
        // Evenly spaced from the start; the end itself is never sampled.
        for (size_t k = 0; k < c.samples; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(c.samples);
            ExpectAt(run.calls[k].x, c.dx * t);
            ExpectAt(run.calls[k].y, c.dy * t);
        }
        EXPECT_EQ(run.calls[0].x, 0);
        EXPECT_EQ(run.calls[0].y, 0);
    }
}

TEST(MapPixelLineBlur, PlacesTheEndWithEveryShutterCloseValue)
{
    // Pixel (3, 4): starts at (103, 104). At shutter close the cells are 20
    // wide from (-20, -20), so (u, v) = (-7, -6); a quarter turn and the
    // centre (110, 90) put the end at (104, 97). d2 = 50 gives 6 samples.
    SampleContext<Pixel8> c = PlainContext<Pixel8>();
    c.close.gridOriginX = c.close.gridOriginY = -20;
    c.close.cellSize = 20;
    c.close.halfCell = 10;
    c.close.cosine = 0;
    c.close.sine = 1;
    c.close.centerX = 110;
    c.close.centerY = 90;
    const RoutineRun<Pixel8> run = RunRoutine<Pixel8>(MapPixelLineBlur<Pixel8>, c, { {} }, 3, 4);
    ASSERT_EQ(run.calls.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        ExpectAt(run.calls[k].x, 103 + 1.0 * static_cast<double>(k) / 6);
        ExpectAt(run.calls[k].y, 104 - 7.0 * static_cast<double>(k) / 6);
    }
}

TEST(MapPixelLineBlur, EightBitAverageIsAlphaWeightedAndTruncated)
{
    using P = Pixel8;
    const struct {
        const char* what;
        double dx; // path length, for the sample count
        size_t taken;
        std::vector<SamplerDouble<P>::Answer> samples;
        P out;
    } cases[] = {
        { "one opaque sample comes out one level lower", 0, 1, { { { 255, 200, 255, 0 } } },
            { 255, 199, 254, 0 } },
        { "a transparent sample adds no colour", 2, 2, { { { 255, 255, 0, 0 } }, { { 0, 0, 255, 0 } } },
            { 127, 254, 0, 0 } },
        { "weighted by alpha", 2, 2, { { { 255, 200, 0, 0 } }, { { 51, 0, 200, 0 } } }, { 153, 166, 33, 0 } },
        { "all transparent", 0, 1, { { { 0, 50, 60, 70 } } }, { 0, 0, 0, 0 } },
        { "sixteen transparent", 300, 16, { { { 0, 50, 60, 70 } } }, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RoutineRun<P> run = LineBlur(PathContext<P>(c.dx, 0), c.samples);
        EXPECT_EQ(run.calls.size(), c.taken);
        EXPECT_EQ(run.code, 0);
        ExpectPixel(run.out, c.out);
    }
}

TEST(MapPixelLineBlur, SixteenBitAverageClampsAndCannotOverflow)
{
    using P = Pixel16;
    const struct {
        const char* what;
        P sample;
        P out;
    } cases[] = {
        { "sixteen opaque samples", { 32768, 32768, 16384, 1 }, { 32768, 32767, 16383, 0 } },
        { "all transparent", { 0, 32768, 32768, 32768 }, { 0, 0, 0, 0 } },
        { "a sampler above the range clamps", { 65535, 65535, 65535, 0 }, { 32768, 32768, 32768, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RoutineRun<P> run = LineBlur(PathContext<P>(300, 0), { { c.sample } });
        EXPECT_EQ(run.calls.size(), 16u);
        ExpectPixel(run.out, c.out);
    }
}

TEST(MapPixelLineBlur, FloatAverageIsUnclampedWithProductsInSinglePrecision)
{
    using P = PixelFloat;
    // Transparent: the alpha is what the 1e-7 start leaves, times the step.
    const RoutineRun<P> one = LineBlur(PathContext<P>(0, 0), { { { 0, 5, 5, 5 } } });
    EXPECT_EQ(one.out.alpha, static_cast<float>(1e-7));
    EXPECT_EQ(one.out.red, 0.0f);
    const RoutineRun<P> sixteen = LineBlur(PathContext<P>(300, 0), { { { 0, 5, 5, 5 } } });
    EXPECT_EQ(sixteen.out.alpha, static_cast<float>(1e-7 * 0.0625));
    EXPECT_EQ(sixteen.out.blue, 0.0f);

    const RoutineRun<P> outside = LineBlur(PathContext<P>(0, 0), { { { 1, 2.5f, -0.5f, 0.25f } } });
    EXPECT_FLOAT_EQ(outside.out.alpha, 1.0f);
    EXPECT_FLOAT_EQ(outside.out.red, 2.5f);
    EXPECT_FLOAT_EQ(outside.out.green, -0.5f);
    EXPECT_FLOAT_EQ(outside.out.blue, 0.25f);

    // 1e30 * 1e20 overflows single precision, though the double sum could hold it.
    const RoutineRun<P> huge = LineBlur(PathContext<P>(0, 0), { { { 1e20f, 1e30f, 0, 0 } } });
    EXPECT_FLOAT_EQ(huge.out.alpha, 1e20f);
    EXPECT_EQ(huge.out.red, std::numeric_limits<float>::infinity());
}

TEST(MapPixelLineBlur, AFailingSampleStopsNothingAndAddsNothing)
{
    // Three samples; the middle call fails and writes nothing, so it counts as
    // transparent: alpha (255 + 0 + 255) / 3, red 76500 / 510 a hair below 150.
    const RoutineRun<Pixel8> run = LineBlur(PathContext<Pixel8>(3, 0),
        { { { 255, 200, 0, 0 }, 0 }, { {}, 0x5, false }, { { 255, 100, 0, 0 }, 0x100 } });
    EXPECT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.code, 0x105);
    ExpectPixel(run.out, { 170, 149, 0, 0 });
}

TEST(MapPixelLineBlur, APathThatIsNotANumberTakesNoSample)
{
    SampleContext<Pixel8> c8 = PathContext<Pixel8>(1, 1);
    c8.close.centerX = std::numeric_limits<double>::quiet_NaN();
    const RoutineRun<Pixel8> run8 = LineBlur(c8, { { { 255, 255, 255, 255 }, 9 } });
    EXPECT_TRUE(run8.calls.empty());
    EXPECT_EQ(run8.code, 0);
    ExpectPixel(run8.out, { 0, 0, 0, 0 });

    SampleContext<PixelFloat> cf = PathContext<PixelFloat>(1, 1);
    cf.close.centerY = std::numeric_limits<double>::quiet_NaN();
    const RoutineRun<PixelFloat> runf = LineBlur(cf);
    EXPECT_TRUE(runf.calls.empty());
    EXPECT_LT(std::abs(runf.out.alpha), 1e-16f);
    EXPECT_EQ(runf.out.green, 0.0f);
}

namespace {

    // A host square root that answers root whatever it is asked.
    double answeredRoot = 0;
    double AnsweredRoot(double) { return answeredRoot; }

} // namespace

TEST(MapPixelLineBlur, AHostRootOutsideItsRangeGivesNoMoreThanTheLongPathCount)
{
    // d2 = 100, which an honest root counts as 8 samples. A root that would
    // count more takes the long path's 16 (a huge one once hung the render);
    // one that counts below 1 takes no sample and leaves transparent black,
    // where the count 0 used to divide by zero and give full alpha.
    const struct {
        double root;
        size_t samples;
    } cases[] = {
        { 10, 8 },
        { 30, 16 },
        { 1e9, 16 },
        { std::numeric_limits<double>::infinity(), 16 },
        { -0.5, 1 },
        { -2, 0 },
        { -3, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    HostUtilities utilities {};
    utilities.squareRoot = AnsweredRoot;
    CallInfo callInfo {};
    callInfo.utilities = &utilities;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        answeredRoot = c.root;
        SampleContext<Pixel8> c8 = PathContext<Pixel8>(6, 8);
        c8.callInfo = &callInfo;
        const RoutineRun<Pixel8> run8 = LineBlur(c8, { { { 255, 200, 100, 50 }, 0 } });
        EXPECT_EQ(run8.calls.size(), c.samples);
        if (c.samples == 0) {
            ExpectPixel(run8.out, { 0, 0, 0, 0 });
            SampleContext<PixelFloat> cf = PathContext<PixelFloat>(6, 8);
            cf.callInfo = &callInfo;
            const RoutineRun<PixelFloat> runf = LineBlur(cf, { { { 1, 1, 1, 1 }, 0 } });
            EXPECT_EQ(runf.out.alpha, 0.0f);
        } else {
            EXPECT_EQ(run8.out.alpha, 255);
        }
    }
}

namespace {

    // "Flip Flop" (it uses the half cell) with all sixteen placement values
    // apart, the shutter-close set turned by a quarter and a bit.
    template <typename Pixel> SampleContext<Pixel> MovingContext()
    {
        SampleContext<Pixel> c = DefaultContext<Pixel>();
        c.styleIndex = 4;
        c.wrapWidth = 1999;
        c.wrapHeight = 1499;
        c.close.gridOriginX = 310;
        c.close.gridOriginY = 95;
        c.close.centerX = 620;
        c.close.centerY = 340;
        c.close.cellSize = 260;
        c.close.halfCell = 130;
        c.close.cosine = 0.28;
        c.close.sine = -0.96;
        SetStepPlacements(c);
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
            const double t = k / 8.0;
            SampleContext<Pixel16> still = c;
            still.open.gridOriginX = Mix(c.open.gridOriginX, c.close.gridOriginX, t);
            still.open.gridOriginY = Mix(c.open.gridOriginY, c.close.gridOriginY, t);
            still.open.centerX = Mix(c.open.centerX, c.close.centerX, t);
            still.open.centerY = Mix(c.open.centerY, c.close.centerY, t);
            still.open.cellSize = Mix(c.open.cellSize, c.close.cellSize, t);
            still.open.halfCell = Mix(c.open.halfCell, c.close.halfCell, t);
            still.open.cosine = Mix(c.open.cosine, c.close.cosine, t);
            still.open.sine = Mix(c.open.sine, c.close.sine, t);
            const RoutineRun<Pixel16> expected
                = RunRoutine<Pixel16>(MapPixelStill<Pixel16>, still, { {} }, x, y);
            EXPECT_EQ(run.calls[static_cast<size_t>(k)].x, expected.calls[0].x) << "step " << k;
            EXPECT_EQ(run.calls[static_cast<size_t>(k)].y, expected.calls[0].y) << "step " << k;
        }
    }
}

TEST(MapPixelStepBlur, AHalfTurnSamplesTheMixedCentreAtTheMiddleStep)
{
    // The cosine and sine are mixed as plain numbers: halfway between a pair
    // and its negation both are 0, and every pixel lands on the centre.
    SampleContext<Pixel8> c = DefaultContext<Pixel8>();
    c.close.cosine = -c.open.cosine;
    c.close.sine = -c.open.sine;
    c.close.centerX = 540;
    c.close.centerY = 310;
    SetStepPlacements(c);
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 77, 401 }, { 998, 3 } }) {
        const RoutineRun<Pixel8> run = RunRoutine<Pixel8>(MapPixelStepBlur<Pixel8>, c, { {} }, x, y);
        ASSERT_EQ(run.calls.size(), 8u);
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
    EXPECT_EQ(run.code, 0x42);
    ExpectPixel(run.out, { 255, 199, 0, 0 });

    const RoutineRun<PixelFloat> transparent = RunRoutine<PixelFloat>(
        MapPixelStepBlur<PixelFloat>, MovingContext<PixelFloat>(), { { { 0, 1, 1, 1 } } });
    EXPECT_EQ(transparent.out.alpha, static_cast<float>(1e-7 * 0.125));
    EXPECT_EQ(transparent.out.red, 0.0f);
}

} // namespace ornavel::test
