/*
 * Keeps an image's pixel buffer and the World record describing it in step. The sizing constructor
 * checks the dimensions, allocates the pixels and fills in the record; whatever replaces the
 * buffer afterwards calls Attach, because a copied record would still point at the other world's
 * pixels. Rows are packed without padding, which row access and comparison rely on.
 */
#include "minihost/MiniHost.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace minihost {

HostWorld::HostWorld()
    : HostWorld(0, 0, Depth::Bits8)
{
}

HostWorld::HostWorld(int32_t width, int32_t height, Depth depth)
    : HostWorld(width, height, depth, Uncleared {})
{
    // The vector's allocator leaves new bytes unset, so the zeros must be written explicitly.
    std::fill(pixels_.begin(), pixels_.end(), uint8_t(0));
}

HostWorld::HostWorld(int32_t width, int32_t height, Depth depth, Uncleared)
    : depth_(depth)
{
    if (width < 0 || height < 0)
        throw InputError("a world cannot have a negative size");
    // Computed in size_t so that the limit is tested before the value is narrowed to the record's
    // int32_t rowBytes.
    const size_t rowBytes = static_cast<size_t>(width) * PixelSize(depth);
    if (rowBytes > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw InputError("a world of width " + std::to_string(width) + " is too wide for the host");
    pixels_.resize(rowBytes * static_cast<size_t>(height));
    world_.flags = InfoOf(depth).worldFlags;
    world_.width = width;
    world_.height = height;
    world_.rowBytes = static_cast<int32_t>(rowBytes);
    world_.extent = HostRect { 0, 0, width, height };
    Attach();
}

HostWorld::HostWorld(const HostWorld& other)
    : depth_(other.depth_)
    , pixels_(other.pixels_)
    , world_(other.world_)
{
    Attach();
}

HostWorld::HostWorld(HostWorld&& other) noexcept
    : depth_(other.depth_)
    , pixels_(std::move(other.pixels_))
    , world_(other.world_)
{
    Attach();
    // Leaves the source as an empty 0 x 0 world whose record no longer points at the buffer it
    // gave up; its depth stays.
    other.pixels_.clear();
    other.world_ = World {};
}

HostWorld& HostWorld::operator=(const HostWorld& other)
{
    if (this != &other) {
        depth_ = other.depth_;
        pixels_ = other.pixels_;
        world_ = other.world_;
        Attach();
    }
    return *this;
}

HostWorld& HostWorld::operator=(HostWorld&& other) noexcept
{
    // Without this test, a self-move would go on to clear its own pixels.
    if (this != &other) {
        depth_ = other.depth_;
        pixels_ = std::move(other.pixels_);
        world_ = other.world_;
        Attach();
        other.pixels_.clear();
        other.world_ = World {};
    }
    return *this;
}

// An empty world gets null, whatever data() returns for an empty vector.
void HostWorld::Attach() { world_.data = pixels_.empty() ? nullptr : pixels_.data(); }

void* HostWorld::RowBytes(int32_t y, Depth asked)
{
    if (asked != depth_)
        throw std::logic_error(
            std::string("a ") + DepthName(depth_) + "-bit world read as " + DepthName(asked));
    if (y < 0 || y >= world_.height)
        throw std::out_of_range(
            "row " + std::to_string(y) + " outside a world of height " + std::to_string(world_.height));
    return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(world_.rowBytes);
}

bool HostWorld::SamePixels(const HostWorld& other) const
{
    // Compares bytes, not values, so float channels holding 0.0 and -0.0 count as different.
    return depth_ == other.depth_ && width() == other.width() && height() == other.height()
        && pixels_ == other.pixels_;
}

} // namespace minihost
