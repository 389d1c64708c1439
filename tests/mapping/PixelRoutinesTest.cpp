#include "mapping/PixelRoutines.h"

#include "mapping/MappingContexts.h"
#include "mapping/SamplerDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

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
        EXPECT_EQ(p.x, TruncateToInt32((c.u + 1000) * 65536));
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

// The wrap without a division against the one through the quotient, bit for
// bit and as the 16.16 position it becomes: every position against every
// period among zeros, subnormals, the edges of one period (a hair below,
// exactly on, a hair above, on both sides), huge values, infinities and NaN,
// and random pairs of every magnitude.
TEST(MirroredSample, TheWrapWithoutADivisionIsTheWrapThroughTheQuotient)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double periods[] = { 999, 1919, 0.5, 1, 3 * tiny, tiny, std::numeric_limits<double>::min(), 1e300,
        std::numeric_limits<double>::max(), inf, nan, 0.0, -0.0, -999, -inf };
    std::vector<double> positions = { 0.0, -0.0, tiny, -tiny, 1e-300, 0.5, -0.5, 1e300, -1e300, inf, -inf,
        nan, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max() };
    for (double p : periods) {
        for (double edge : { p, 2 * p, 0.5 * p }) {
            for (double s : { edge, std::nextafter(edge, 0.0), std::nextafter(edge, inf) }) {
                positions.push_back(s);
                positions.push_back(-s);
            }
        }
    }
    const auto expectSame = [](double s, double p) {
        const double fast = MirrorWrap(s, p);
        const double divided = MirrorWrapByDivision(s, p);
        uint64_t a, b;
        std::memcpy(&a, &fast, sizeof a);
        std::memcpy(&b, &divided, sizeof b);
        EXPECT_EQ(a, b) << std::hexfloat << "s " << s << ", period " << p;
        EXPECT_EQ(TruncateToInt32(fast * 65536), TruncateToInt32(divided * 65536));
    };
    for (double p : periods)
        for (double s : positions)
            expectSame(s, p);
    std::mt19937_64 random(14);
    for (int i = 0; i < 200000; ++i) {
        const double p = std::ldexp(1.0 + double(random() % 4096) / 4096, int(random() % 2100) - 1074);
        const double s = (random() % 2 ? -1.0 : 1.0) * p
            * (random() % 4 == 0 ? std::ldexp(1.0, -int(random() % 60)) : double(random() % 10000) / 4000);
        expectSame(s, p);
        expectSame(std::nextafter(p, 0.0), p);
        expectSame(-std::nextafter(p, 0.0), p);
    }
}

TEST(MirroredSample, APeriodOfZeroSamplesAtZero)
{
    for (double s : { 0.0, 3.5, -7.0, 1e300 })
        EXPECT_EQ(MirrorWrap(s, 0), 0.0) << s;
}

} // namespace ornavel::test
