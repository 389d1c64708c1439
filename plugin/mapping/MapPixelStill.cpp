/*
 * Renders one output pixel without blur: its offset within a pattern cell is folded and turned
 * onto the source, then sampled once, and the sampler's error is the result.
 */
#include "mapping/MirroredSample.h"
#include "mapping/PixelRoutines.h"
#include "mapping/PlacePixel.h"

namespace ornavel {

template <typename Pixel> HostError MapPixelStill(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const SampleContext<Pixel>*>(context);
    // Column and row offsets are independent until the fold, which may swap them.
    const double u = OpenCellOffset(
        c.cellOffsetX, c.offsetLeft, c.offsetColumns, x, c.scaleX, c.gridOriginX0, c.cellSize0, c.halfCell0);
    const double v = OpenCellOffset(
        c.cellOffsetY, c.offsetTop, c.offsetRows, y, c.scaleY, c.gridOriginY0, c.cellSize0, c.halfCell0);
    // The folds test signs, so u and v must be relative to the cell's centre, not its corner.
    const SourcePoint s = TurnOntoSource(c.styleIndex, u, v, OpenPlacement(c));
    // The sampler writes the output pixel itself.
    return MirroredSample(c, s, out);
}

template HostError MapPixelStill<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
template HostError MapPixelStill<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
template HostError MapPixelStill<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);

} // namespace ornavel
