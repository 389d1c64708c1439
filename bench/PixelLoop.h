// The per-pixel routines run on one thread over a whole output world, or a
// band of its rows, row by row and left to right, as the host's iterate
// visits them, without the host around them.
#pragma once

#include "minihost/Iterate.h"
#include "minihost/MiniHost.h"

namespace ornavel::bench {

// Calls routine once for every pixel of rows first..end-1 of out; the OR of
// all results.
template <typename Pixel>
HostError VisitRows(minihost::PixelRoutine<Pixel> routine, void* context, minihost::HostWorld& out,
    int32_t first, int32_t end)
{
    HostError all = kHostErrNone;
    for (int32_t y = first; y < end; ++y) {
        Pixel* row = out.Row<Pixel>(y);
        for (int32_t x = 0; x < out.width(); ++x)
            all |= routine(context, x, y, nullptr, row + x);
    }
    return all;
}

// Calls routine once for every pixel of out; the OR of all results.
template <typename Pixel>
HostError VisitEveryPixel(minihost::PixelRoutine<Pixel> routine, void* context, minihost::HostWorld& out)
{
    return VisitRows(routine, context, out, 0, out.height());
}

} // namespace ornavel::bench
