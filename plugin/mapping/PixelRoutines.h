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

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

// The step blur samples this many placements, at t = 0, 1/8, ..., 7/8.
inline constexpr int kBlurSteps = 8;

// The template argument of the per-pixel routines that folds with the
// context's own style index, chosen per sample: the general routines. Frame
// setup hands the host the routines made for one style (RoutinesForStyle),
// which give the same pixels.
inline constexpr int32_t kStyleOfContext = -1;

template <int32_t kStyle> inline FoldedPoint FoldWith(int32_t styleIndex, double x, double y, double h)
{
    if constexpr (kStyle == kStyleOfContext)
        return FoldIntoCell(styleIndex, x, y, h);
    else
        return FoldAs<kStyle>(x, y, h);
}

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
    // The step blur's placements, open and close mixed at t = k / 8
    // (SetStepPlacements); filled only for the step blur.
    Placement steps[kBlurSteps];

    // The cell wrap by column and by row: the offset of x from its cell's
    // centre depends on x alone (and the placement), and that of y on y
    // alone, so frame setup wraps each column and row once per frame. For the
    // still routine entry i stands for column offsetLeft + i under the
    // shutter-open placement; for the step blur entry i * kBlurSteps + k
    // stands for that column under step k. Rows alike from offsetTop. Without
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

// The step blur's placements from the context's open and close ones: step k
// at t = k * 0.125, t counted up from 0 by 0.125 (exact, so the same as k / 8).
// The cosine and sine are mixed as two plain numbers, not through an
// interpolated angle: between two angles the placement is also drawn in
// towards the centre.
template <typename Pixel> void SetStepPlacements(SampleContext<Pixel>& c)
{
    double t = 0;
    for (int k = 0; k < kBlurSteps; ++k) {
        c.steps[k] = InterpolatePlacement(c.open, c.close, t);
        t += 0.125;
    }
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
template <int32_t kStyle = kStyleOfContext>
inline SourcePoint TurnOntoSource(int32_t styleIndex, double u, double v, const Placement& p)
{
    const FoldedPoint f = FoldWith<kStyle>(styleIndex, u, v, p.halfCell);
    return { (p.cosine * f.u + p.sine * f.v) + p.centerX, (p.cosine * f.v - p.sine * f.u) + p.centerY };
}

// The unwrapped source position of the pixel at layer position (px, py).
template <int32_t kStyle = kStyleOfContext>
inline SourcePoint PlacePixel(int32_t styleIndex, double px, double py, const Placement& p)
{
    const double u = WrapIntoCell(px - p.gridOriginX, p.cellSize, p.halfCell);
    const double v = WrapIntoCell(py - p.gridOriginY, p.cellSize, p.halfCell);
    return TurnOntoSource<kStyle>(styleIndex, u, v, p);
}

// The cell offset of column x (or row y) wrapped on the spot, as the tables
// are filled: layer position i * scale from the grid origin. Out of line and
// given its values by reference: only pixels outside the tables come here,
// and the routines read none of it on their way past.
[[gnu::noinline, gnu::cold]] inline double WrapPixelIntoCell(
    int32_t i, const double& scale, const double& gridOrigin, const Placement& p)
{
    return WrapIntoCell(i * scale - gridOrigin, p.cellSize, p.halfCell);
}

// The cell offset of column x (or row y) under placement p: its entry in the
// frame's table (`count` entries from pixel `first`) where it has one, else
// wrapped on the spot.
inline double CellOffset(const double* table, int32_t first, uint32_t count, int32_t i, const double& scale,
    const double& gridOrigin, const Placement& p)
{
    const uint32_t index = static_cast<uint32_t>(i) - static_cast<uint32_t>(first);
    if (index < count) [[likely]]
        return table[index];
    return WrapPixelIntoCell(i, scale, gridOrigin, p);
}

// Outside the input the picture continues as a tiling of alternately mirrored
// copies whose mirror lines lie on the input's first and last columns (rows).
// Folds s into [0, period] with mirrors at 0 and period, through the
// truncated quotient s / period. An input one pixel wide or high has period 0
// and no second column to mirror at: it is sampled at 0, its only position.
inline double MirrorWrapByDivision(double s, double period)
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

// The same, bit for bit, without the division where the position lies
// strictly within one period of 0 (inside the input or in its mirrored copy
// on the negative side), as nearly every position of a frame does. There the
// truncated quotient is 0: the largest double below a positive period lies at
// least one part in 2^53 below it, and the correctly rounded quotient of any
// smaller magnitude stays below 1, never rounding up to it. With q = 0 the
// general path forms r = s - 0 * period, which for a finite period is s
// itself (s - +0 keeps even the sign of a zero), and mirrors a negative r as
// period - (r + period). An infinite period, where 0 * period is not a
// number, takes the general path.
[[gnu::always_inline]] inline double MirrorWrap(double s, double period)
{
    // The common case, 0 <= s < period < infinity, in two integer
    // comparisons: doubles whose sign bit is clear are ordered as their bit
    // patterns are, and infinity's pattern lies above every finite one and
    // below every NaN's; a pattern with the sign bit set lies above them all.
    constexpr uint64_t kInfinityBits = std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity());
    const uint64_t periodBits = std::bit_cast<uint64_t>(period);
    if (std::bit_cast<uint64_t>(s) < periodBits && periodBits < kInfinityBits) [[likely]]
        return s;
    if (std::fabs(s) < period && period < std::numeric_limits<double>::infinity())
        return s < 0 ? period - (s + period) : s;
    return MirrorWrapByDivision(s, period);
}

// A sampling position in 16.16 input pixels.
struct FixedPoint {
    HostFixed x;
    HostFixed y;
};

// The mirrored 16.16 position of the source point, where the sampler is
// called for it.
template <typename Pixel>
[[gnu::always_inline]] inline FixedPoint MirroredPosition(const SampleContext<Pixel>& c, SourcePoint s)
{
    return { TruncateToInt32(MirrorWrap(s.x, c.wrapWidth) * c.toFixedX),
        TruncateToInt32(MirrorWrap(s.y, c.wrapHeight) * c.toFixedY) };
}

// One call of the host's sub-pixel sampler at the mirrored 16.16 position of
// the source point, into pixel; its result is returned unchanged.
// Inlined into every routine: a call of its own would cost more than it
// does.
template <typename Pixel>
[[gnu::always_inline]] inline HostError MirroredSample(
    const SampleContext<Pixel>& c, SourcePoint s, Pixel* pixel)
{
    const FixedPoint at = MirroredPosition(c, s);
    return c.sampleFunction(c.effectHandle, at.x, at.y, &c.samplingParams, pixel);
}

// One sample at the shutter-open placement; the sampler's result is returned.
// kStyle: the style index the routine is made for, or kStyleOfContext.
template <typename Pixel, int32_t kStyle = kStyleOfContext>
HostError MapPixelStill(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const SampleContext<Pixel>*>(context);
    const Placement& p = c.open;
    const double u = CellOffset(c.cellOffsetX, c.offsetLeft, c.offsetColumns, x, c.scaleX, p.gridOriginX, p);
    const double v = CellOffset(c.cellOffsetY, c.offsetTop, c.offsetRows, y, c.scaleY, p.gridOriginY, p);
    const SourcePoint s = TurnOntoSource<kStyle>(c.styleIndex, u, v, p);
    // The sampler writes the output pixel itself.
    return MirroredSample(c, s, out);
}

// Samples along the straight path between the shutter-open and -close source
// positions, 1 to 16 samples.
template <typename Pixel, int32_t kStyle = kStyleOfContext>
HostError MapPixelLineBlur(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);

// Eight samples over the step placements, c.steps.
template <typename Pixel, int32_t kStyle = kStyleOfContext>
HostError MapPixelStepBlur(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);

// The three routines made for one style index, for one depth.
template <typename Pixel> struct StyleRoutines {
    typename PixelTraits<Pixel>::PixelFunction still;
    typename PixelTraits<Pixel>::PixelFunction lineBlur;
    typename PixelTraits<Pixel>::PixelFunction stepBlur;
};

// The routines for styleIndex (0..8; any other index folds nothing), which
// give the same pixels as the general ones with the context's own index.
template <typename Pixel> StyleRoutines<Pixel> RoutinesForStyle(int32_t styleIndex);

} // namespace ornavel
