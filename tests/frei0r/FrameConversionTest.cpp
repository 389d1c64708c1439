/*
 * Sends a 3 by 2 frame through the ReadFrame and WriteFrame that take no thread pool, checking one
 * pixel by channel on the way and all the bytes on return.
 */
#include "frei0r/FrameConversion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ornavel::frei0r {
namespace {

    TEST(FrameConversion, ReordersRgbaIntoArgbAndBackExactly)
    {
        constexpr int32_t kWidth = 3, kHeight = 2;
        uint32_t frame[kWidth * kHeight];
        auto* bytes = reinterpret_cast<uint8_t*>(frame);
        for (size_t i = 0; i < sizeof frame; ++i)
            bytes[i] = static_cast<uint8_t>(17 * i + 3);

        minihost::HostWorld world(kWidth, kHeight, minihost::Depth::Bits8);
        ReadFrame(frame, world);
        // Pixel (2, 1) is the sixth of the packed frame: bytes 20..23, red first.
        const Pixel8 last = world.At<Pixel8>(2, 1);
        EXPECT_EQ(last.red, bytes[20]);
        EXPECT_EQ(last.green, bytes[21]);
        EXPECT_EQ(last.blue, bytes[22]);
        EXPECT_EQ(last.alpha, bytes[23]);

        // None of the 24 pattern bytes is 0, so a byte that WriteFrame leaves out cannot pass for
        // a match.
        uint32_t back[kWidth * kHeight] = {};
        WriteFrame(world, back);
        EXPECT_EQ(std::memcmp(back, frame, sizeof frame), 0);
    }

} // namespace
} // namespace ornavel::frei0r
