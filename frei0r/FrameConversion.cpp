/*
 * Copies pixels one by one between packed frames and worlds, on the calling thread. ReadFrame and
 * WriteFrame use the same byte offsets in opposite directions, so they must change together.
 */
#include "frei0r/FrameConversion.h"

#include <cstddef>

namespace ornavel::frei0r {

namespace {

    // Offsets of the bytes within a frame pixel; the last enumerator comes out as 4, the step
    // between pixels.
    enum : size_t { kRed, kGreen, kBlue, kAlpha, kBytesPerPixel };

} // namespace

void ReadFrame(const uint32_t* frame, minihost::HostWorld& world)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
    const size_t width = static_cast<size_t>(world.width());
    for (int32_t y = 0; y < world.height(); ++y) {
        // Widened to size_t before multiplying, so large frames do not overflow 32 bits. World
        // rows are fetched through Row instead, since their pitch may differ.
        const uint8_t* source = bytes + static_cast<size_t>(y) * width * kBytesPerPixel;
        Pixel8* row = world.Row<Pixel8>(y);
        for (size_t x = 0; x < width; ++x, source += kBytesPerPixel)
            row[x] = Pixel8 { source[kAlpha], source[kRed], source[kGreen], source[kBlue] };
    }
}

void WriteFrame(const minihost::HostWorld& world, uint32_t* frame)
{
    auto* bytes = reinterpret_cast<uint8_t*>(frame);
    const size_t width = static_cast<size_t>(world.width());
    for (int32_t y = 0; y < world.height(); ++y) {
        uint8_t* target = bytes + static_cast<size_t>(y) * width * kBytesPerPixel;
        const Pixel8* row = world.Row<Pixel8>(y);
        for (size_t x = 0; x < width; ++x, target += kBytesPerPixel) {
            target[kRed] = row[x].red;
            target[kGreen] = row[x].green;
            target[kBlue] = row[x].blue;
            target[kAlpha] = row[x].alpha;
        }
    }
}

} // namespace ornavel::frei0r
