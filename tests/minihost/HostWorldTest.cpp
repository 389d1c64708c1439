/*
 * Checks the pixel buffer that owns its rows and the block averaging that shrinks it. Worlds are
 * filled through At, then copied, moved or passed to Downsample, and the results are read back at
 * the same depth. The record behind world() has to follow the pixels, so its data pointer is
 * compared with row 0 after both a copy and a move.
 */
#include "minihost/MiniHost.h"

#include <gtest/gtest.h>

namespace minihost {
namespace {

    // Puts v in all four channels, so a test can read back whichever one it likes. The parameter
    // takes its type from the pixel's alpha, which lets one helper serve integer and float pixels.
    template <typename Pixel> Pixel Grey(decltype(Pixel::alpha) v) { return Pixel { v, v, v, v }; }

    TEST(HostWorld, CopiesAreDeepAndKeepTheirRecordOnTheirOwnPixels)
    {
        HostWorld world(3, 2, Depth::Bits16);
        world.At<Pixel16>(2, 1) = Grey<Pixel16>(32768);
        world.world().originX = 7;
        HostWorld copy = world;
        // Written after the copy was made, so the 32768 still found in the source shows that the
        // two share no pixels.
        copy.At<Pixel16>(2, 1) = Grey<Pixel16>(1);

        EXPECT_EQ(world.At<Pixel16>(2, 1).red, 32768);
        // A record copied field by field would still point at the source's pixels. The pointer
        // must be the copy's own, while originX and the deep flag carry over.
        EXPECT_EQ(copy.world().data, copy.Row<Pixel16>(0));
        EXPECT_EQ(copy.world().originX, 7);
        EXPECT_EQ(copy.world().flags & kWorldFlagDeep, kWorldFlagDeep);
        EXPECT_EQ(copy.world().rowBytes, 3 * 8);
        // Asking for a row in a pixel type that does not match the depth throws instead of
        // reinterpreting the bytes.
        EXPECT_THROW(world.Row<Pixel8>(0), std::logic_error);

        HostWorld moved = std::move(copy);
        EXPECT_EQ(moved.world().data, moved.Row<Pixel16>(0));
        EXPECT_EQ(moved.At<Pixel16>(2, 1).red, 1);
    }

    // Each output pixel is the mean of its block, integers rounded half up;
    // a partial block at the right or bottom edge is dropped.
    TEST(Downsample, IntegerBlocksRoundHalfUp)
    {
        // 5 x 2 by 2 x 2: two blocks, the fifth column dropped.
        HostWorld world(5, 2, Depth::Bits8);
        const uint8_t values[2][5] = { { 1, 2, 0, 0, 99 }, { 2, 1, 1, 1, 99 } };
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                world.At<Pixel8>(x, y) = Grey<Pixel8>(values[y][x]);
        const HostWorld small = Downsample(world, 2, 2);
        ASSERT_EQ(small.width(), 2);
        ASSERT_EQ(small.height(), 1);
        EXPECT_EQ(small.At<Pixel8>(0, 0).green, 2); // 6 / 4 = 1.5 rounds up
        EXPECT_EQ(small.At<Pixel8>(1, 0).green, 1); // 2 / 4 = 0.5 rounds up

        HostWorld deep(3, 1, Depth::Bits16);
        deep.At<Pixel16>(0, 0) = Grey<Pixel16>(32768);
        deep.At<Pixel16>(1, 0) = Grey<Pixel16>(0);
        deep.At<Pixel16>(2, 0) = Grey<Pixel16>(0);
        const HostWorld deepSmall = Downsample(deep, 3, 1);
        ASSERT_EQ(deepSmall.width(), 1);
        EXPECT_EQ(deepSmall.At<Pixel16>(0, 0).blue, 10923); // 32768 / 3 = 10922.67
    }

    TEST(Downsample, FloatBlocksTakeTheDoubleMean)
    {
        HostWorld world(1, 3, Depth::Float);
        const float values[3] = { 0.1f, 0.2f, 0.4f };
        for (int y = 0; y < 3; ++y)
            world.At<PixelFloat>(0, y) = Grey<PixelFloat>(values[y]);
        const HostWorld small = Downsample(world, 1, 3);
        ASSERT_EQ(small.height(), 1);
        // Summed in double and narrowed once. The comparison is exact, so a sum kept in float
        // could miss it by the last bit.
        const double mean = (double(0.1f) + double(0.2f) + double(0.4f)) / 3.0;
        EXPECT_EQ(small.At<PixelFloat>(0, 0).alpha, static_cast<float>(mean));
    }

    TEST(Downsample, RefusesFactorsBelowOne)
    {
        EXPECT_THROW(Downsample(HostWorld(4, 4, Depth::Bits8), 0, 1), InputError);
    }

} // namespace
} // namespace minihost
