/*
 * Checks how FoldIntoCell brings a point, given relative to the cell centre, into the part of the
 * cell that each style index repeats. Tables of worked results cover the nine styles and the
 * points where a comparison changes its outcome. The styles that mirror both coordinates are then
 * checked for matching cell edges and compared with a plain branching version over extreme values,
 * up to the 16.16 position the folded point leads to.
 */
#include "mapping/FoldIntoCell.h"
#include "mapping/TruncateToInt32.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace ornavel::test {

namespace {

    // Integral results are exact; the fractional ones of "Starlish" are
    // given to 12 decimal places.
    void ExpectFolded(double expected, double actual, const char* what)
    {
        // Rounding to 12 decimals is off by at most 5e-13, so 6e-13 leaves just enough room for
        // the arithmetic itself. A whole expected value gets no tolerance.
        if (expected == std::trunc(expected))
            EXPECT_EQ(actual, expected) << what;
        else
            EXPECT_NEAR(actual, expected, 6e-13) << what;
    }

} // namespace

TEST(FoldIntoCell, StarlishConstantsHaveTheirExactBits)
{
    // The values are about 2.414213562 and 0.707106781187, which are not the doubles nearest to 1
    // + sqrt(2) and sqrt(0.5). Computing them from square roots would change the bits and with
    // them the folded positions.
    EXPECT_EQ(std::bit_cast<uint64_t>(kStarlishSlope), 0x4003504f3332cc1fu);
    EXPECT_EQ(std::bit_cast<uint64_t>(kStarlishScale), 0x3fe6a09e667f4bb8u);
}

TEST(FoldIntoCell, WorkedResultsWithHalfCellTen)
{
    struct Row {
        double x, y;
        double uv[9][2]; // by style index
    };
    // The half cell is 10, so coordinates run from -10 to 10. Style 7 shifts (-3, 1) by the half
    // cell to (7, 1), and style 4 shifts (3, -1) to (3, 9). In style 8, (4, 9) has 4 * 2.414 =
    // 9.66 above 9, so it is mirrored to (6.364 - 2.828, 6.364 + 2.828) = (3.536, 9.192).
    const Row rows[] = {
        { 3, 1,
            { { 3, 1 }, { 3, 1 }, { 3, 1 }, { 3, 1 }, { 3, 1 }, { 1, 3 }, { 1, 3 }, { 3, 1 }, { 1, 3 } } },
        { 1, 3,
            { { 1, 3 }, { 1, 3 }, { 1, 3 }, { 1, 3 }, { 1, 3 }, { 1, 3 }, { 1, 3 }, { 1, 3 }, { 1, 3 } } },
        { -3, 1,
            { { 3, 1 }, { 1, 3 }, { 1, 3 }, { 3, 1 }, { 3, 1 }, { 1, 3 }, { -1, 3 }, { 7, 1 }, { 1, 3 } } },
        { -1, 3,
            { { 1, 3 }, { 3, 1 }, { 3, 1 }, { 1, 3 }, { 1, 3 }, { 1, 3 }, { -1, 3 }, { 9, 3 }, { 1, 3 } } },
        { -3, -1,
            { { 3, 1 }, { 3, 1 }, { 1, 3 }, { 1, 3 }, { 3, 9 }, { 1, 3 }, { 1, 3 }, { 3, 1 }, { 1, 3 } } },
        { 3, -1,
            { { 3, 1 }, { 1, 3 }, { 3, 1 }, { 1, 3 }, { 3, 9 }, { 1, 3 }, { -1, 3 }, { 7, 1 }, { 1, 3 } } },
        { 1, -3,
            { { 1, 3 }, { 3, 1 }, { 1, 3 }, { 3, 1 }, { 1, 7 }, { 1, 3 }, { -1, 3 }, { 9, 3 }, { 1, 3 } } },
        { 5, 0,
            { { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 0, 5 }, { 0, 5 }, { 5, 0 }, { 0, 5 } } },
        { -5, 0,
            { { 5, 0 }, { 0, 5 }, { 0, 5 }, { 5, 0 }, { 5, 0 }, { 0, 5 }, { 0, 5 }, { 5, 0 }, { 0, 5 } } },
        { 0, -5,
            { { 0, 5 }, { 5, 0 }, { 0, 5 }, { 5, 0 }, { 0, 5 }, { 0, 5 }, { 0, 5 }, { 0, 5 }, { 0, 5 } } },
        { 2, 2,
            { { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 },
                { 0, 2.828427124748 } } },
        { -2, 2,
            { { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { -2, 2 }, { 8, 2 },
                { 0, 2.828427124748 } } },
        { -2, -2,
            { { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 8 }, { 2, 2 }, { 2, 2 }, { 2, 2 },
                { 0, 2.828427124748 } } },
        { 2, -2,
            { { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 2 }, { 2, 8 }, { 2, 2 }, { -2, 2 }, { 8, 2 },
                { 0, 2.828427124748 } } },
        { -10, -10,
            { { 10, 10 }, { 10, 10 }, { 10, 10 }, { 10, 10 }, { 10, 0 }, { 10, 10 }, { 10, 10 }, { 10, 10 },
                { 0, 14.142135623740 } } },
        { -10, 0,
            { { 10, 0 }, { 0, 10 }, { 0, 10 }, { 10, 0 }, { 10, 0 }, { 0, 10 }, { 0, 10 }, { 0, 0 },
                { 0, 10 } } },
        { 0, -10,
            { { 0, 10 }, { 10, 0 }, { 0, 10 }, { 10, 0 }, { 0, 0 }, { 0, 10 }, { 0, 10 }, { 0, 10 },
                { 0, 10 } } },
        { -10, 9,
            { { 10, 9 }, { 9, 10 }, { 9, 10 }, { 10, 9 }, { 10, 9 }, { 9, 10 }, { -9, 10 }, { 0, 9 },
                { 0.707106781187, 13.435028842553 } } },
        { 4, 9,
            { { 4, 9 }, { 4, 9 }, { 4, 9 }, { 4, 9 }, { 4, 9 }, { 4, 9 }, { 4, 9 }, { 4, 9 },
                { 3.535533905935, 9.192388155431 } } },
        { 1, 9,
            { { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 } } },
    };
    for (const Row& row : rows) {
        for (int32_t style = 0; style < 9; ++style) {
            SCOPED_TRACE(testing::Message() << "style " << style << " at (" << row.x << ", " << row.y << ")");
            const FoldedPoint f = FoldIntoCell(style, row.x, row.y, 10);
            ExpectFolded(row.uv[style][0], f.u, "u");
            ExpectFolded(row.uv[style][1], f.v, "v");
        }
    }
}

TEST(FoldIntoCell, StrictComparisonsAtTheEdges)
{
    // Each point lies on or right beside a boundary, where swapping < for <= would give another
    // result, or uses an index outside 0 to 8.
    const struct {
        int32_t style;
        double x, y, h;
        double u, v;
    } cases[] = {
        // Starlish exactly on the 67.5 degree line stays; a hair below is mirrored.
        { 8, 1, kStarlishSlope, 10, 1, kStarlishSlope },
        { 8, 1, 2.4142135, 10, 0.999999955896, 2.414213518270 },
        // Flip Flop: y = -h goes to 0, y = 0 stays.
        { 4, 1, -10, 10, 1, 0 },
        { 4, 1, 0, 10, 1, 0 },
        // Flipper with x = -h: the half turn for y < 0, the shift for y >= 0.
        { 7, -10, -1, 10, 10, 1 },
        { 7, -10, 0, 10, 0, 0 },
        // Any other index leaves the point as it is.
        { 9, -3, -1, 10, -3, -1 },
        { -1, -3, -1, 10, -3, -1 },
        { 100, -3, -1, 10, -3, -1 },
        { INT32_MIN, -3, -1, 10, -3, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " at (" << c.x << ", " << c.y << ")");
        const FoldedPoint f = FoldIntoCell(c.style, c.x, c.y, c.h);
        ExpectFolded(c.u, f.u, "u");
        ExpectFolded(c.v, f.v, "v");
    }

    // A y just below 0 in Flip Flop lands just below h.
    const FoldedPoint justBelow = FoldIntoCell(4, 1, -1e-12, 10);
    // The offset has to survive the addition of 10. Doubles just below 10 are about 1.8e-15 apart,
    // so -1e-12 gives a result under 10, whereas -1e-16 would round to exactly 10.
    EXPECT_LT(justBelow.v, 10.0);
    EXPECT_GT(justBelow.v, 9.99);
}

TEST(FoldIntoCell, SymmetricStylesFoldOppositeCellEdgesAlike)
{
    const double h = 10;
    // These styles use only the magnitudes of x and y, so -h and h fold to the same point and
    // neighbouring cells meet without a seam. Exact equality is fair because both edges go through
    // the same arithmetic. Style 7 is left out: it shifts (-10, 0) to (0, 0) instead of mirroring
    // it.
    for (int32_t style : { 0, 5, 8 }) {
        for (double t : { -9.5, -3.0, 0.0, 2.5, 7.25 }) {
            SCOPED_TRACE(testing::Message() << "style " << style << " t " << t);
            const FoldedPoint left = FoldIntoCell(style, -h, t, h);
            const FoldedPoint right = FoldIntoCell(style, h, t, h);
            EXPECT_EQ(left.u, right.u);
            EXPECT_EQ(left.v, right.v);
            const FoldedPoint top = FoldIntoCell(style, t, -h, h);
            const FoldedPoint bottom = FoldIntoCell(style, t, h, h);
            EXPECT_EQ(top.u, bottom.u);
            EXPECT_EQ(top.v, bottom.v);
        }
    }
}

// The styles that mirror both coordinates, folded as comparisons that
// mirror what lies below 0 and swap what is out of order.
FoldedPoint FoldByComparisons(int32_t style, double x, double y)
{
    // A comparison with 0 is false for -0.0 and for NaN, so both keep their sign here. Taking a
    // magnitude would clear it, which is the one difference the test below allows.
    if (y < 0)
        y = -y;
    if (x < 0)
        x = -x;
    // Style 0 keeps the order of the coordinates. The others put the smaller first, so (3, 1)
    // becomes (1, 3), and a NaN on either side prevents the swap.
    if (style != 0 && x > y)
        std::swap(x, y);
    // After the swap the point is at 45 degrees or steeper, and this mirrors what lies below the
    // 67.5 degree line. For (2, 2), 2 * 2.414 exceeds 2, p and q are both 1.414, and the result is
    // (0, 2.828).
    if (style == 8 && x * kStarlishSlope > y) {
        const double p = y * kStarlishScale;
        const double q = x * kStarlishScale;
        return { p - q, p + q };
    }
    return { x, y };
}

// "Unfold", "Flower" and "Starlish" take magnitudes and select without
// branches; against the comparisons they may differ only in the sign of a
// zero or a NaN, never in a value, and so never in the 16.16 position the
// point is turned to, whatever the centre: zeros of both signs, subnormals,
// the largest values, infinities and NaN of both signs, in every pairing.
TEST(FoldIntoCell, MirroringStylesAreTheComparisonsUpToTheSignOfZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    std::vector<double> values;
    for (double v : { 0.0, tiny, std::numeric_limits<double>::min(), 0.5, 1.0, 2.414213562, 10.0, 1e300, big,
             inf, nan }) {
        // Adding the negation of each value brings in -0.0, the negative infinity and a NaN with
        // the other sign.
        values.push_back(v);
        values.push_back(-v);
    }
    // NaN is unequal even to itself, so it needs its own test, while == already treats 0.0 and
    // -0.0 as equal.
    const auto same = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; };
    // A plain cast to int32_t would be undefined for the NaN, infinite and huge values that arrive
    // here.
    const auto fixed = [](double v) { return TruncateToInt32(v * 65536); };
    // At this angle the cosine is negative (-0.94) and the sine positive (0.35), so both
    // coordinates count and zero products occur with either sign.
    const double cosine = std::cos(-3.5), sine = std::sin(-3.5);
    for (int32_t style : { 0, 5, 8 }) {
        for (double x : values) {
            for (double y : values) {
                SCOPED_TRACE(testing::Message() << "style " << style << " at (" << x << ", " << y << ")");
                const FoldedPoint f = FoldIntoCell(style, x, y, 10);
                const FoldedPoint g = FoldByComparisons(style, x, y);
                EXPECT_TRUE(same(f.u, g.u)) << f.u << " against " << g.u;
                EXPECT_TRUE(same(f.v, g.v)) << f.v << " against " << g.v;
                // With a centre of 0.0 or -0.0 the sign of a zero can survive the addition, and
                // only the conversion to an integer removes it.
                for (double centre : { 0.0, -0.0, 1.0, -0.5 }) {
                    EXPECT_EQ(fixed((cosine * f.u + sine * f.v) + centre),
                        fixed((cosine * g.u + sine * g.v) + centre));
                    EXPECT_EQ(fixed((cosine * f.v - sine * f.u) + centre),
                        fixed((cosine * g.v - sine * g.u) + centre));
                }
            }
        }
    }
}

} // namespace ornavel::test
