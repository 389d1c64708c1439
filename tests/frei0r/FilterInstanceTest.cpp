/*
 * Checks the copies between a frei0r frame, whose pixels are four bytes in the order red, green,
 * blue, alpha, and a host world of Pixel8. A frame goes through ReadFrame, is compared pixel by
 * pixel, and returns through WriteFrame to be compared whole. A second test covers worlds of the
 * wrong depth.
 */
#include "frei0r/FilterInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ornavel::frei0r {
namespace {

    // Frames of a few sizes, on one thread and on several (more bands than
    // rows among them), each byte its own value.
    TEST(FilterInstance, ReordersRgbaIntoArgbAndBackExactly)
    {
        const int32_t sizes[][2] = { { 3, 2 }, { 1, 1 }, { 37, 61 }, { 16, 1 } };
        for (unsigned threads : { 1u, 4u }) {
            minihost::ThreadPool pool(threads);
            for (const auto& size : sizes) {
                const int32_t width = size[0], height = size[1];
                std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
                auto* bytes = reinterpret_cast<uint8_t*>(frame.data());
                // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 3,
                // byte 256 is 4.
                for (size_t i = 0; i < frame.size() * 4; ++i)
                    bytes[i] = static_cast<uint8_t>(17 * i + 3 + i / 251);

                minihost::HostWorld world(width, height, minihost::Depth::Bits8);
                ReadFrame(frame.data(), world, pool);
                // The world is checked on its own because a round trip alone would also pass if
                // both directions swapped the same channels.
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        const Pixel8 p = world.At<Pixel8>(x, y);
                        const uint8_t* q = bytes
                            + 4
                                * (static_cast<size_t>(y) * static_cast<size_t>(width)
                                    + static_cast<size_t>(x));
                        ASSERT_EQ((std::vector<int> { p.red, p.green, p.blue, p.alpha }),
                            (std::vector<int> { q[0], q[1], q[2], q[3] }))
                            << "pixel " << x << ", " << y << " of " << width << " x " << height;
                    }

                // Prefilled so that pixels WriteFrame leaves out show up in the comparison.
                std::vector<uint32_t> back(frame.size(), 0xDEADBEEF);
                WriteFrame(world, back.data(), pool);
                EXPECT_EQ(back, frame) << width << " x " << height << " on " << threads << " threads";
            }
        }
    }

    TEST(FilterInstance, RefusesAWorldOfAnotherDepth)
    {
        minihost::ThreadPool pool(1);
        minihost::HostWorld deep(2, 2, minihost::Depth::Bits16);
        uint32_t frame[4] = {};
        EXPECT_THROW(ReadFrame(frame, deep, pool), std::logic_error);
        EXPECT_THROW(WriteFrame(deep, frame, pool), std::logic_error);
    }

} // namespace
} // namespace ornavel::frei0r
