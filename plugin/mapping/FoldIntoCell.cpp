#include "mapping/FoldIntoCell.h"

#include <utility>

namespace ornavel {

namespace {

    // Every comparison is strict: a coordinate of 0 counts as non-negative,
    // and equal values are neither swapped nor mirrored.

    FoldedPoint Unfold(double x, double y)
    {
        if (y < 0)
            y = -y;
        if (x < 0)
            x = -x;
        return { x, y };
    }

    FoldedPoint Wheel(double x, double y)
    {
        if (x < 0 && y < 0)
            return { -x, -y };
        if (x < 0)
            return { y, -x };
        if (y < 0)
            return { -y, x };
        return { x, y };
    }

    FoldedPoint FishHead(double x, double y)
    {
        if (x < 0 && y < 0)
            return { -y, -x };
        if (x < 0)
            return { y, -x };
        if (y < 0)
            return { x, -y };
        return { x, y };
    }

    FoldedPoint CanMeas(double x, double y)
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
    FoldedPoint FlipFlop(double x, double y, double h)
    {
        if (y < 0)
            y = y + h;
        if (x < 0)
            x = -x;
        return { x, y };
    }

    // Into 0 <= u <= v: mirrors about both axes and both diagonals.
    FoldedPoint Flower(double x, double y)
    {
        if (x < 0)
            x = -x;
        if (y < 0)
            y = -y;
        if (x > y)
            std::swap(x, y);
        return { x, y };
    }

    FoldedPoint DiaCross(double x, double y)
    {
        if (x > y)
            std::swap(x, y);
        if (x + y < 0)
            return { -y, -x };
        return { x, y };
    }

    // Half turn of the lower half, then the left half shifted right by h.
    FoldedPoint Flipper(double x, double y, double h)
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
    FoldedPoint Starlish(double x, double y)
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

} // namespace

FoldedPoint FoldIntoCell(int32_t styleIndex, double x, double y, double h)
{
    switch (styleIndex) {
    case 0:
        return Unfold(x, y);
    case 1:
        return Wheel(x, y);
    case 2:
        return FishHead(x, y);
    case 3:
        return CanMeas(x, y);
    case 4:
        return FlipFlop(x, y, h);
    case 5:
        return Flower(x, y);
    case 6:
        return DiaCross(x, y);
    case 7:
        return Flipper(x, y, h);
    case 8:
        return Starlish(x, y);
    default:
        return { x, y };
    }
}

} // namespace ornavel
