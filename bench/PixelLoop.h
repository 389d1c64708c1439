// The per-pixel routines run on one thread over a whole output world, row
// by row and left to right, as the host's iterate visits them, without the
// host around them.
#pragma once

#include "minihost/Iterate.h"
#include "minihost/MiniHost.h"

namespace ornavel::bench {

// Calls routine once for every pixel of out; the OR of all results.
template <typename Pixel>
HostError VisitEveryPixel(minihost::PixelRoutine<Pixel> routine, void* context, minihost::HostWorld& out)
{
    HostError all = kHostErrNone;
    for (int32_t y = 0; y < out.height(); ++y) {
        Pixel* row = out.Row<Pixel>(y);
        for (int32_t x = 0; x < out.width(); ++x)
            all |= routine(context, x, y, nullptr, row + x);
    }
    return all;
}

} // namespace ornavel::bench
