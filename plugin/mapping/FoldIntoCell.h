// The fold that gives the kaleidoscope its character.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

namespace ornavel {

// The two constants of "Starlish", stored exactly as written: the slope of
// the 67.5 degree line, a little below 1 + sqrt(2), and a scale a little above
// sqrt(1/2). The pattern's look depends on these very bits.
inline constexpr double kStarlishSlope = 2.414213562;
inline constexpr double kStarlishScale = 0.707106781187;

struct FoldedPoint {
    double u;
    double v;
};

namespace fold_detail {

    // Every comparison is strict: a coordinate of 0 counts as non-negative,
    // and equal values are neither swapped nor mirrored.
    //
    // Where a style mirrors both coordinates into the positive quadrant, the
    // magnitude is taken without a branch. It differs from mirroring what
    // lies below 0 only in the sign of a zero (and of a NaN), which no later
    // step can tell apart: zeros of either sign compare equal, sum and
    // multiply to zeros, and truncate to the same 16.16 position.

    inline FoldedPoint Unfold(double x, double y) { return { std::fabs(x), std::fabs(y) }; }

    inline FoldedPoint Wheel(double x, double y)
    {
        if (x < 0 && y < 0)
            return { -x, -y };
        if (x < 0)
            return { y, -x };
        if (y < 0)
            return { -y, x };
        return { x, y };
    }

    inline FoldedPoint FishHead(double x, double y)
    {
        if (x < 0 && y < 0)
            return { -y, -x };
        if (x < 0)
            return { y, -x };
        if (y < 0)
            return { x, -y };
        return { x, y };
    }

    inline FoldedPoint CanMeas(double x, double y)
    {
        if (x < 0 && y < 0)
            return { -y, -x };
        if (x < 0)
            return { -x, y };
        if (y < 0)
            return { -y, x };
        return { x, y };
    }

    // The lower half is shifted up by h, not mirrored.
    inline FoldedPoint FlipFlop(double x, double y, double h)
    {
        if (y < 0)
            y = y + h;
        if (x < 0)
            x = -x;
        return { x, y };
    }

    // Into 0 <= u <= v: mirrors about both axes and both diagonals. The swap
    // of x > y is written as the two selections it makes (a NaN is never
    // swapped), which need no branch.
    inline FoldedPoint Flower(double x, double y)
    {
        x = std::fabs(x);
        y = std::fabs(y);
        return { y < x ? y : x, x > y ? x : y };
    }

    inline FoldedPoint DiaCross(double x, double y)
    {
        if (x > y)
            std::swap(x, y);
        if (x + y < 0)
            return { -y, -x };
        return { x, y };
    }

    // Half turn of the lower half, then the left half shifted right by h.
    inline FoldedPoint Flipper(double x, double y, double h)
    {
        if (y < 0) {
            x = -x;
            y = -y;
        }
        if (x < 0)
            x = x + h;
        return { x, y };
    }

    // As "Flower", then mirrored about the 67.5 degree line when below it.
    inline FoldedPoint Starlish(double x, double y)
    {
        const FoldedPoint flower = Flower(x, y);
        if (flower.u * kStarlishSlope > flower.v) {
            // Two separate products, never fused into one multiply-add.
            const double p = flower.v * kStarlishScale;
            const double q = flower.u * kStarlishScale;
            return { p - q, p + q };
        }
        return flower;
    }

} // namespace fold_detail

// The fold of the style with index kStyle (0..8, the "Mirroring" value minus
// one), known when compiling, so a routine made for one style holds no
// choice per sample; any other index leaves the point unchanged.
template <int32_t kStyle> inline FoldedPoint FoldAs(double x, double y, double h)
{
    using namespace fold_detail;
    if constexpr (kStyle == 0)
        return Unfold(x, y);
    else if constexpr (kStyle == 1)
        return Wheel(x, y);
    else if constexpr (kStyle == 2)
        return FishHead(x, y);
    else if constexpr (kStyle == 3)
        return CanMeas(x, y);
    else if constexpr (kStyle == 4)
        return FlipFlop(x, y, h);
    else if constexpr (kStyle == 5)
        return Flower(x, y);
    else if constexpr (kStyle == 6)
        return DiaCross(x, y);
    else if constexpr (kStyle == 7)
        return Flipper(x, y, h);
    else if constexpr (kStyle == 8)
        return Starlish(x, y);
    else
        return { x, y };
}

// The index FoldAs takes for "leave the point unchanged".
inline constexpr int32_t kUnfoldedStyle = 9;

// Folds the cell-relative point (x, y) onto the fundamental region of the style
// with index styleIndex (0..8); h is half the cell edge. Any other index
// returns the point unchanged. Pure; inline, as it runs for every sample.
inline FoldedPoint FoldIntoCell(int32_t styleIndex, double x, double y, double h)
{
    switch (styleIndex) {
    case 0:
        return FoldAs<0>(x, y, h);
    case 1:
        return FoldAs<1>(x, y, h);
    case 2:
        return FoldAs<2>(x, y, h);
    case 3:
        return FoldAs<3>(x, y, h);
    case 4:
        return FoldAs<4>(x, y, h);
    case 5:
        return FoldAs<5>(x, y, h);
    case 6:
        return FoldAs<6>(x, y, h);
    case 7:
        return FoldAs<7>(x, y, h);
    case 8:
        return FoldAs<8>(x, y, h);
    default:
        return FoldAs<kUnfoldedStyle>(x, y, h);
    }
}

} // namespace ornavel
