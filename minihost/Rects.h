// Rectangle arithmetic of the host's callbacks.
#pragma once

#include "host/HostInterface.h"
#include "minihost/MiniHost.h"

#include <algorithm>

namespace minihost {

inline bool IsEmpty(const HostRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The common part of two rectangles; (0, 0, 0, 0) when they do not overlap.
inline HostRect Intersect(const HostRect& a, const HostRect& b)
{
    const HostRect r { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
    return IsEmpty(r) ? HostRect { 0, 0, 0, 0 } : r;
}

// area, or the whole world when null, clipped to the world's bounds.
inline HostRect ClipToWorld(const HostRect* area, const World& world)
{
    const HostRect bounds { 0, 0, world.width, world.height };
    return area != nullptr ? Intersect(*area, bounds) : bounds;
}

// The part rect of world (inside its bounds) as a world of its own that
// shares the pixels: rect's size, world's row bytes, rect's corner as origin.
inline World ViewOf(const World& world, const HostRect& rect)
{
    World view = world;
    const size_t pixelSize = PixelSize(DepthOfWorld(world));
    view.data = static_cast<uint8_t*>(world.data) + static_cast<ptrdiff_t>(rect.top) * world.rowBytes
        + static_cast<ptrdiff_t>(rect.left) * static_cast<ptrdiff_t>(pixelSize);
    view.width = rect.right - rect.left;
    view.height = rect.bottom - rect.top;
    view.extent = HostRect { 0, 0, view.width, view.height };
    view.originX = rect.left;
    view.originY = rect.top;
    return view;
}

} // namespace minihost
