// The fold that gives the kaleidoscope its character.
#pragma once

#include <cstdint>

namespace ornavel {

struct FoldedPoint {
    double u;
    double v;
};

// Folds the cell-relative point (x, y) onto the fundamental region of the style
// with index styleIndex (0..8, the "Mirroring" value minus one); h is half the
// cell edge. Any other index returns the point unchanged. Pure.
FoldedPoint FoldIntoCell(int32_t styleIndex, double x, double y, double h);

} // namespace ornavel
