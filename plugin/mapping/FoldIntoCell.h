// The fold that gives the kaleidoscope its character.
#pragma once

#include <cstdint>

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

// Folds the cell-relative point (x, y) onto the fundamental region of the style
// with index styleIndex (0..8, the "Mirroring" value minus one); h is half the
// cell edge. Any other index returns the point unchanged. Pure.
FoldedPoint FoldIntoCell(int32_t styleIndex, double x, double y, double h);

} // namespace ornavel
