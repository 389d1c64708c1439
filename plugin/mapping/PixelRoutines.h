// The per-pixel routines and what they share: the sample context frame setup
// fills once per frame, the placement of a pixel on the source (cell wrap,
// fold, turn, move onto the pattern centre), the mirrored wrap and the one
// call of the host's sub-pixel sampler. The still routine is defined here;
// the two blur routines, which add averaging, in BlurRoutines.cpp.
//
// The routines have the form of the host's per-pixel callback; the user
// pointer is a SampleContext<Pixel>. They only read the context, from
// whatever threads the host uses.
#pragma once

#include "host/HostInterface.h"
#include "host/PixelTraits.h"
#include "mapping/FoldIntoCell.h"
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

// The per-frame constants every per-pixel routine reads.
template <typename Pixel> struct SampleContext {
    double wrapWidth; // period of the mirrored wrap in x, layer units: input width * scaleX - scaleX
    double wrapHeight; // the same in y
    double scaleX; // output or input pixels to layer units
    double scaleY;
    double toFixedX; // layer units to 16.16 input pixels
    double toFixedY;
    HostEffectRef effectHandle; // first argument of every sampling call
    SamplingParams samplingParams; // source world = the input world, every other member zero
    const CallInfo* callInfo; // the host's square root, for the line blur
    SampleFunction<Pixel> sampleFunction; // the depth's sub-pixel sampler
    int32_t styleIndex; // "Mirroring" value minus one

    Placement open; // at the shutter-open time
    Placement close; // at the shutter-close time; filled only for the blur routines

    // The cell wrap of the shutter-open placement by column and by row: the
    // offset of x from its cell's centre depends on x alone, and that of y on
    // y alone, so frame setup wraps each column and row once per frame.
    // Entry i stands for column offsetLeft + i (row offsetTop + i). Without
    // tables (counts 0) or outside them a pixel is wrapped on the spot, with
    // the same arithmetic.
    const double* cellOffsetX;
    const double* cellOffsetY;
    int32_t offsetLeft;
    int32_t offsetTop;
    uint32_t offsetColumns;
    uint32_t offsetRows;
};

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

// Outside the input the picture continues as a tiling of alternately mirrored
// copies whose mirror lines lie on the input's first and last columns (rows).
// Folds s into [0, period] with mirrors at 0 and period. An input one pixel
// wide or high has period 0 and no second column to mirror at: it is sampled
// at 0, its only position.
inline double MirrorWrap(double s, double period)
{
    if (period == 0.0)
        return 0.0;
    const int32_t q = TruncateToInt32(s / period);
    double r = s - static_cast<double>(q) * period;
    // The parity of the floored quotient: q's own, flipped when the remainder
    // is moved up by one period (q - 1 is never formed, so INT32_MIN is safe).
    bool odd = (q & 1) != 0;
    if (r < 0) {
        r = r + period;
        odd = !odd;
    }
    return odd ? period - r : r;
}

// One call of the host's sub-pixel sampler at the mirrored 16.16 position of
// the source point, into pixel; its result is returned unchanged.
template <typename Pixel>
inline HostError MirroredSample(const SampleContext<Pixel>& c, SourcePoint s, Pixel* pixel)
{
    const HostFixed fx = TruncateToInt32(MirrorWrap(s.x, c.wrapWidth) * c.toFixedX);
    const HostFixed fy = TruncateToInt32(MirrorWrap(s.y, c.wrapHeight) * c.toFixedY);
    return c.sampleFunction(c.effectHandle, fx, fy, &c.samplingParams, pixel);
}

// One sample at the shutter-open placement; the sampler's result is returned.
template <typename Pixel> HostError MapPixelStill(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const SampleContext<Pixel>*>(context);
    const double u = OpenCellOffset(c.cellOffsetX, c.offsetLeft, c.offsetColumns, x, c.scaleX,
        c.open.gridOriginX, c.open.cellSize, c.open.halfCell);
    const double v = OpenCellOffset(c.cellOffsetY, c.offsetTop, c.offsetRows, y, c.scaleY, c.open.gridOriginY,
        c.open.cellSize, c.open.halfCell);
    const SourcePoint s = TurnOntoSource(c.styleIndex, u, v, c.open);
    // The sampler writes the output pixel itself.
    return MirroredSample(c, s, out);
}

// Samples along the straight path between the shutter-open and -close source
// positions, 1 to 16 samples.
template <typename Pixel>
HostError MapPixelLineBlur(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);

// Eight samples over linearly interpolated placements.
template <typename Pixel>
HostError MapPixelStepBlur(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);

} // namespace ornavel
