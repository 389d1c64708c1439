/*
 * Checks the sample conversions between image files and host worlds, first on single values and
 * then on whole images. A 16-bit world runs from 0 to 32768 and a 16-bit file from 0 to 65535, so
 * each direction has its own rounding. The expected numbers are worked out from the integer
 * formulas quoted beside them.
 */
#include "WorldConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ornavel::cli::test {

TEST(WorldConversion, IntegerRulesAtTheirEndsAndMiddles)
{
    // (v * 32768 + 127) / 255
    EXPECT_EQ(ToWorld16(uint8_t(0)), 0);
    // (32768 + 127) / 255 is exactly 129.
    EXPECT_EQ(ToWorld16(uint8_t(1)), 129);
    EXPECT_EQ(ToWorld16(uint8_t(128)), 16448);
    EXPECT_EQ(ToWorld16(uint8_t(255)), 32768);
    // (v * 32768 + 32767) / 65535
    EXPECT_EQ(ToWorld16(uint16_t(0)), 0);
    EXPECT_EQ(ToWorld16(uint16_t(1)), 1);
    // 98303 / 65535 falls just short of 1.5 and is cut to 1; for 3 it is 131071 / 65535, just past
    // 2.
    EXPECT_EQ(ToWorld16(uint16_t(2)), 1);
    EXPECT_EQ(ToWorld16(uint16_t(3)), 2);
    EXPECT_EQ(ToWorld16(uint16_t(32768)), 16384);
    EXPECT_EQ(ToWorld16(uint16_t(65535)), 32768);
    // (v * 255 + 32767) / 65535
    EXPECT_EQ(ToWorld8(uint16_t(128)), 0);
    // The first value to reach 1: 129 gives 65662 / 65535, while 128 gives 65407 / 65535, still 0.
    EXPECT_EQ(ToWorld8(uint16_t(129)), 1);
    EXPECT_EQ(ToWorld8(uint16_t(32896)), 128);
    EXPECT_EQ(ToWorld8(uint16_t(65535)), 255);
    // (w * 65535 + 16384) / 32768
    EXPECT_EQ(ToFile16(uint16_t(0)), 0);
    EXPECT_EQ(ToFile16(uint16_t(1)), 2);
    EXPECT_EQ(ToFile16(uint16_t(16384)), 32768);
    EXPECT_EQ(ToFile16(uint16_t(32768)), 65535);
    // A world value past 32768 counts as full, never wrapping.
    EXPECT_EQ(ToFile16(uint16_t(40000)), 65535);
    EXPECT_EQ(ToFile16(uint8_t(255)), 65535);
    // 8-bit samples widen by 257, since 255 * 257 = 65535.
    EXPECT_EQ(ToFile16(uint8_t(1)), 257);
}

TEST(WorldConversion, SixteenBitWorldSurvivesTheFileExactly)
{
    // This holds because the file has about two steps for each world step. The other direction
    // loses values: file samples 1 and 2 both become world 1.
    for (uint32_t w = 0; w <= 32768; ++w)
        ASSERT_EQ(ToWorld16(ToFile16(uint16_t(w))), w) << "world value " << w;
    // An 8-bit file rendered at 16 bits and written as 8 bits comes back.
    for (uint32_t v = 0; v <= 255; ++v)
        ASSERT_EQ(ToFile8(ToWorld16(uint8_t(v))), v) << "8-bit value " << v;
}

TEST(WorldConversion, FloatClampsScalesAndRoundsHalfUp)
{
    EXPECT_EQ(ToWorld8(-0.5f), 0);
    EXPECT_EQ(ToWorld8(2.0f), 255);
    // NaN has to be caught on purpose, as converting it to an integer is undefined in C++.
    EXPECT_EQ(ToWorld8(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(ToWorld8(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(ToWorld8(0.5f), 128); // 127.5 rounds up
    EXPECT_EQ(ToWorld16(0.5f), 16384);
    EXPECT_EQ(ToWorld16(1.0f), 32768);
    // 0.5 / 32768 is a power of two, so the float is exact and scaling gives precisely 0.5.
    EXPECT_EQ(ToWorld16(float(0.5 / 32768.0)), 1); // exactly half, up
    EXPECT_EQ(ToFile16(0.5f), 32768); // 32767.5 rounds up
    EXPECT_EQ(ToFile8(1.0f), 255);

    EXPECT_EQ(ToFileFloat(uint16_t(16384)), 0.5f);
    // Values outside 0 to 1 have to survive in float, above and below.
    EXPECT_EQ(ToWorldFloat(1.75f), 1.75f); // float worlds are not clamped
    EXPECT_EQ(ToFileFloat(-0.25f), -0.25f);
}

TEST(WorldConversion, ImagesKeepChannelsApartAndInPlace)
{
    // Two pixels, file order red, green, blue, alpha; the second transparent
    // with colour under it, which straight colour keeps.
    FileImage file = MakeFileImage(2, 1, Depth::Bits16);
    // Every channel of a pixel differs where it can, so a swapped channel shows up in the checks
    // below.
    std::get<std::vector<uint16_t>>(file.samples) = { 65535, 32768, 1, 65535, 3, 2, 65535, 0 };

    const minihost::HostWorld world = FileToWorld(file, Depth::Bits16);
    ASSERT_EQ(world.width(), 2);
    const Pixel16 first = world.At<Pixel16>(0, 0);
    const Pixel16 second = world.At<Pixel16>(1, 0);
    EXPECT_EQ(first.alpha, 32768);
    EXPECT_EQ(first.red, 32768);
    EXPECT_EQ(first.green, 16384);
    EXPECT_EQ(first.blue, 1);
    EXPECT_EQ(second.alpha, 0);
    EXPECT_EQ(second.red, 2);
    EXPECT_EQ(second.green, 1);
    EXPECT_EQ(second.blue, 32768);

    // The trip through the world moves odd small samples: 1 becomes world 1 and then 2, and 3
    // becomes world 2 and then 4. The transparent pixel's colour stays.
    const FileImage back = WorldToFile(world, Depth::Bits16);
    EXPECT_EQ(back.depth(), Depth::Bits16);
    EXPECT_EQ(std::get<std::vector<uint16_t>>(back.samples),
        (std::vector<uint16_t> { 65535, 32768, 2, 65535, 4, 2, 65535, 0 }));

    // Through float, 32768 becomes 32768 / 65535 * 255, about 127.502, and rounds to 128; samples
    // 1 to 3 vanish to 0.
    const FileImage asFloat = WorldToFile(FileToWorld(file, Depth::Float), Depth::Bits8);
    EXPECT_EQ(std::get<std::vector<uint8_t>>(asFloat.samples),
        (std::vector<uint8_t> { 255, 128, 0, 255, 0, 0, 255, 0 }));
}

} // namespace ornavel::cli::test
