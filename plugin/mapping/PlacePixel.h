// Where an output pixel lands on the source before the mirrored wrap: the
// cell wrap, the fold, the turn and the move onto the pattern centre. The
// still routine and both blur routines place pixels through these functions
// alone, each with its own set of placement values.
#pragma once

#include "mapping/FoldIntoCell.h"
#include "mapping/SampleContext.h"
#include "mapping/TruncateToInt32.h"

#include <cstdint>

namespace ornavel {

// One set of the eight values that place a pixel, in the order the context
// keeps them.
struct Placement {
    double gridOriginX;
    double gridOriginY;
    double centerX;
    double centerY;
    double cellSize;
    double halfCell;
    double cosine;
    double sine;
};

struct SourcePoint {
    double x;
    double y;
};

template <typename Pixel> inline Placement OpenPlacement(const SampleContext<Pixel>& c)
{
    return { c.gridOriginX0, c.gridOriginY0, c.centerX0, c.centerY0, c.cellSize0, c.halfCell0, c.cos0,
        c.sin0 };
}

template <typename Pixel> inline Placement ClosePlacement(const SampleContext<Pixel>& c)
{
    return { c.gridOriginX1, c.gridOriginY1, c.centerX1, c.centerY1, c.cellSize1, c.halfCell1, c.cos1,
        c.sin1 };
}

template <typename Pixel> inline void SetOpenPlacement(SampleContext<Pixel>& c, const Placement& p)
{
    c.gridOriginX0 = p.gridOriginX;
    c.gridOriginY0 = p.gridOriginY;
    c.centerX0 = p.centerX;
    c.centerY0 = p.centerY;
    c.cellSize0 = p.cellSize;
    c.halfCell0 = p.halfCell;
    c.cos0 = p.cosine;
    c.sin0 = p.sine;
}

template <typename Pixel> inline void SetClosePlacement(SampleContext<Pixel>& c, const Placement& p)
{
    c.gridOriginX1 = p.gridOriginX;
    c.gridOriginY1 = p.gridOriginY;
    c.centerX1 = p.centerX;
    c.centerY1 = p.centerY;
    c.cellSize1 = p.cellSize;
    c.halfCell1 = p.halfCell;
    c.cos1 = p.cosine;
    c.sin1 = p.sine;
}

// (close - open) * t + open for each of the eight values.
inline Placement InterpolatePlacement(const Placement& open, const Placement& close, double t)
{
    const auto mix = [t](double a, double b) { return (b - a) * t + a; };
    return { mix(open.gridOriginX, close.gridOriginX), mix(open.gridOriginY, close.gridOriginY),
        mix(open.centerX, close.centerX), mix(open.centerY, close.centerY),
        mix(open.cellSize, close.cellSize), mix(open.halfCell, close.halfCell),
        mix(open.cosine, close.cosine), mix(open.sine, close.sine) };
}

// The offset of position p (layer units from the grid origin) from the centre
// of its cell. The remainder is taken with a truncated quotient and made
// non-negative, so the result lies in [-halfCell, halfCell], halfCell itself
// only when the remainder rounds up to a whole cell.
inline double WrapIntoCell(double p, double cellSize, double halfCell)
{
    const int32_t q = TruncateToInt32(p / cellSize);
    double u = p - static_cast<double>(q) * cellSize;
    if (u < 0)
        u = u + cellSize;
    return u - halfCell;
}

// The unwrapped source position of the point (u, v) relative to its cell's
// centre: the fold, the turn and the move onto the pattern centre.
inline SourcePoint TurnOntoSource(int32_t styleIndex, double u, double v, const Placement& p)
{
    const FoldedPoint f = FoldIntoCell(styleIndex, u, v, p.halfCell);
    return { (p.cosine * f.u + p.sine * f.v) + p.centerX, (p.cosine * f.v - p.sine * f.u) + p.centerY };
}

// The unwrapped source position of the pixel at layer position (px, py).
inline SourcePoint PlacePixel(int32_t styleIndex, double px, double py, const Placement& p)
{
    const double u = WrapIntoCell(px - p.gridOriginX, p.cellSize, p.halfCell);
    const double v = WrapIntoCell(py - p.gridOriginY, p.cellSize, p.halfCell);
    return TurnOntoSource(styleIndex, u, v, p);
}

// The cell offset of column x (or row y) under the shutter-open placement,
// from the frame's table where it has one.
inline double OpenCellOffset(const double* table, int32_t first, uint32_t count, int32_t i, double scale,
    double gridOrigin, double cellSize, double halfCell)
{
    const uint32_t index = static_cast<uint32_t>(i) - static_cast<uint32_t>(first);
    if (index < count)
        return table[index];
    return WrapIntoCell(i * scale - gridOrigin, cellSize, halfCell);
}

} // namespace ornavel
