#include "mapping/PixelRoutines.h"

#include "mapping/MappingContexts.h"
#include "mapping/SamplerDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ornavel::test {

namespace {

    constexpr int32_t kMinFixed = std::numeric_limits<int32_t>::min();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();

    struct Position {
        HostFixed x, y;
    };

    template <typename Pixel> Position StillPosition(const SampleContext<Pixel>& c, int32_t x, int32_t y)
    {
        const RoutineRun<Pixel> run = RunRoutine<Pixel>(MapPixelStill<Pixel>, c, { {} }, x, y);
        EXPECT_EQ(run.calls.size(), 1u);
        return run.calls.empty() ? Position { 0, 0 } : Position { run.calls[0].x, run.calls[0].y };
    }

} // namespace

TEST(MapPixelStill, WorkedPixelsWithTheDefaults)
{
    const struct {
        double size;
        int32_t x, y;
        HostFixed fx, fy;
    } cases[] = {
        { 20, 0, 0, 29491200, 9830400 }, // folded (50, 100), source (450, 150)
        { 20, 123, 45, 32440320, 14876672 }, // folded (5, 23), source (495, 227)
        { 20, 500, 250, 32768000, 16384000 }, // the cell centre samples the pattern centre
        // The sine of -pi leaves a residue: one 16.16 step below 250 in both directions.
        { 200, 0, 0, 16383999, 16383999 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " pixel (" << c.x << ", " << c.y << ")");
        const Position p = StillPosition(DefaultContext<Pixel8>(c.size), c.x, c.y);
        EXPECT_EQ(p.x, c.fx);
        EXPECT_EQ(p.y, c.fy);
    }
}

TEST(MapPixelStill, PassesTheOutputPixelToTheSamplerAndReturnsItsCode)
{
    SampleContext<Pixel16> c = DefaultContext<Pixel16>();
    SamplerDouble<Pixel16> sampler;
    sampler.Attach(c);
    sampler.script = { { { 1, 2, 3, 4 }, 0x1234, true } };
    Pixel16 out { 9, 9, 9, 9 };
    EXPECT_EQ(MapPixelStill<Pixel16>(&c, 7, 8, nullptr, &out), 0x1234);
    ASSERT_EQ(sampler.calls.size(), 1u);
    EXPECT_EQ(sampler.calls[0].pixel, &out);
    EXPECT_EQ(sampler.calls[0].params, &c.samplingParams);
    EXPECT_EQ(out.alpha, 1);
    EXPECT_EQ(out.blue, 4);

    // A failing sampler that writes nothing leaves the pixel as it was.
    sampler.script = { { {}, 7, false } };
    Pixel16 untouched { 9, 9, 9, 9 };
    EXPECT_EQ(MapPixelStill<Pixel16>(&c, 7, 8, nullptr, &untouched), 7);
    EXPECT_EQ(untouched.red, 9);
}

TEST(MapPixelStill, CellWrapAtTheGridOriginNegativeRemaindersAndAHairBelowACell)
{
    // With no fold and no turn the source position is the cell offset plus
    // the centre, here moved to x = 1000 inside a wider input.
    const struct {
        const char* what;
        double gridOriginX;
        int32_t x;
        double u;
    } cases[] = {
        { "at the grid origin", 40, 40, -500 },
        { "a negative position wraps to the positive remainder", 250, 0, 250 },
        { "a hair below a whole cell rounds up to +halfCell", 1e-20, 0, 500 },
        { "two cells below the origin", 2000, 0, -500 },
        { "the last pixel of a cell", 0, 999, 499 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleContext<PixelFloat> context = PlainContext<PixelFloat>();
        context.open.gridOriginX = c.gridOriginX;
        context.open.centerX = 1000;
        context.wrapWidth = 10000;
        const Position p = StillPosition(context, c.x, 0);
        EXPECT_EQ(p.x, static_cast<HostFixed>((c.u + 1000) * 65536));
        EXPECT_EQ(p.y, 100 * 65536);
    }
}

TEST(MapPixelStill, LayerScalesTakePixelsToLayerUnitsAndBack)
{
    // Downsampled by two: output pixel 30 is layer position 60, and the
    // source position 160 is input pixel 80.
    SampleContext<Pixel8> c = PlainContext<Pixel8>();
    c.scaleX = c.scaleY = 2;
    c.toFixedX = c.toFixedY = 32768;
    const Position p = StillPosition(c, 30, 5);
    EXPECT_EQ(p.x, 80 * 65536);
    EXPECT_EQ(p.y, 55 * 65536);
}

TEST(MapPixelStill, AnInputOnePixelWideOrHighSamplesAtZeroThatWay)
{
    for (int32_t x : { 0, 17, 499, -3 }) {
        SampleContext<Pixel8> wide = PlainContext<Pixel8>();
        wide.wrapWidth = 0;
        const Position p = StillPosition(wide, x, 20);
        EXPECT_EQ(p.x, 0) << x;
        EXPECT_EQ(p.y, 120 * 65536) << x;

        SampleContext<Pixel8> high = PlainContext<Pixel8>();
        high.wrapHeight = 0;
        const Position q = StillPosition(high, 20, x);
        EXPECT_EQ(q.x, 120 * 65536) << x;
        EXPECT_EQ(q.y, 0) << x;
    }
}

TEST(MapPixelStill, NonFiniteAndHugeValuesGiveTheMostNegativePosition)
{
    // Positions that no 16.16 word can hold come out as INT32_MIN, the other
    // direction unharmed; nothing on the way may be undefined.
    const struct {
        const char* what;
        double& (*field)(SampleContext<PixelFloat>&);
        double value;
    } cases[] = {
        { "centre NaN", [](SampleContext<PixelFloat>& c) -> double& { return c.open.centerX; }, kNaN },
        { "centre +inf", [](SampleContext<PixelFloat>& c) -> double& { return c.open.centerX; }, kInf },
        { "centre -inf", [](SampleContext<PixelFloat>& c) -> double& { return c.open.centerX; }, -kInf },
        { "centre 1e300", [](SampleContext<PixelFloat>& c) -> double& { return c.open.centerX; }, 1e300 },
        { "centre -1e300", [](SampleContext<PixelFloat>& c) -> double& { return c.open.centerX; }, -1e300 },
        { "grid origin 1e300", [](SampleContext<PixelFloat>& c) -> double& { return c.open.gridOriginX; },
            1e300 },
        { "to-fixed factor 1e300", [](SampleContext<PixelFloat>& c) -> double& { return c.toFixedX; },
            1e300 },
        { "wrap period NaN", [](SampleContext<PixelFloat>& c) -> double& { return c.wrapWidth; }, kNaN },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleContext<PixelFloat> context = PlainContext<PixelFloat>();
        c.field(context) = c.value;
        const Position p = StillPosition(context, 10, 10);
        EXPECT_EQ(p.x, kMinFixed);
        EXPECT_EQ(p.y, 110 * 65536);
    }
}

TEST(MirroredSample, WrapsIntoAlternatelyMirroredCopies)
{
    const double w = 999;
    const struct {
        double s, r;
    } cases[] = {
        { 0, 0 },
        { 500, 500 },
        { -0.5 * w, 0.5 * w },
        { -1.5 * w, 0.5 * w },
        { 1.25 * w, 0.75 * w },
        { w, w },
        { 2 * w, 0 },
        { -w, w },
        { -2 * w, 0 },
        { 3 * w + 1, w - 1 },
        // The floored quotient would be INT32_MIN - 1: its parity is still odd.
        { -1e300, 1e300 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MirrorWrap(c.s, w), c.r) << c.s;
}

TEST(MirroredSample, APeriodOfZeroSamplesAtZero)
{
    for (double s : { 0.0, 3.5, -7.0, 1e300 })
        EXPECT_EQ(MirrorWrap(s, 0), 0.0) << s;
}

} // namespace ornavel::test
