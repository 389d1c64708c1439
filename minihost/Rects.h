// Rectangle arithmetic of the host's callbacks.
#pragma once

#include "host/HostInterface.h"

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

} // namespace minihost
