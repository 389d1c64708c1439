/*
 * Checks the conversion of samples between picture files and worlds, where a full 16-bit world
 * channel is 32768 and a full 16-bit file sample is 65535. The first tests pin the per-channel
 * functions to worked values, at the ends, at rounding boundaries and out of range. The
 * whole-image tests then use those same functions as the reference for FileToWorld and
 * WorldToFile, so a failure there points at pixel order, band offsets or the image loops rather
 * than at the arithmetic. The last test covers the arguments that are refused.
 */
#include "WorldConversion.h"

#include "minihost/Depths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace ornavel::cli::test {

TEST(WorldConversion, IntegerRulesAtTheirEndsAndMiddles)
{
    // (v * 32768 + 127) / 255
    EXPECT_EQ(ToWorld16(uint8_t(0)), 0);
    // Division truncates, so the added 127 does the rounding: 32768 + 127 = 32895, which is
    // exactly 129 * 255. With any smaller addend this would give 128.
    EXPECT_EQ(ToWorld16(uint8_t(1)), 129);
    EXPECT_EQ(ToWorld16(uint8_t(128)), 16448);
    EXPECT_EQ(ToWorld16(uint8_t(255)), 32768);
    // (v * 32768 + 32767) / 65535
    EXPECT_EQ(ToWorld16(uint16_t(0)), 0);
    EXPECT_EQ(ToWorld16(uint16_t(1)), 1);
    // 65536 + 32767 = 98303 falls short of 2 * 65535, so file values 1 and 2 share world value 1.
    // A 16-bit file therefore does not survive a 16-bit world exactly.
    EXPECT_EQ(ToWorld16(uint16_t(2)), 1);
    EXPECT_EQ(ToWorld16(uint16_t(3)), 2);
    EXPECT_EQ(ToWorld16(uint16_t(32768)), 16384);
    EXPECT_EQ(ToWorld16(uint16_t(65535)), 32768);
    // (v * 255 + 32767) / 65535
    EXPECT_EQ(ToWorld8(uint16_t(128)), 0);
    // The step from 0 to 1 lies between these two: 128 * 255 + 32767 = 65407 is below 65535, while
    // 129 * 255 + 32767 = 65662 is not.
    EXPECT_EQ(ToWorld8(uint16_t(129)), 1);
    EXPECT_EQ(ToWorld8(uint16_t(32896)), 128);
    EXPECT_EQ(ToWorld8(uint16_t(65535)), 255);
    // (w * 65535 + 16384) / 32768
    EXPECT_EQ(ToFile16(uint16_t(0)), 0);
    EXPECT_EQ(ToFile16(uint16_t(1)), 2);
    // An exact half goes up: 16384 * 65535 + 16384 is 32768 * 32768. Without the addend the result
    // would be 32767.
    EXPECT_EQ(ToFile16(uint16_t(16384)), 32768);
    EXPECT_EQ(ToFile16(uint16_t(32768)), 65535);
    // A world value past 32768 counts as full, never wrapping.
    EXPECT_EQ(ToFile16(uint16_t(40000)), 65535);
    EXPECT_EQ(ToFile16(uint8_t(255)), 65535);
    // An 8-bit channel widens by 257, because 255 * 257 = 65535 takes full to full with no
    // rounding.
    EXPECT_EQ(ToFile16(uint8_t(1)), 257);
}

TEST(WorldConversion, SixteenBitWorldSurvivesTheFileExactly)
{
    // File values lie about twice as close as world values, so rounding to the file moves a value
    // by about a quarter of a world step at most, and rounding back finds it again. The end value
    // 32768 is included because it is full, not one past it.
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
    // NaN has no place in the range, so the rule gives it a fixed result, zero, in an integer
    // world.
    EXPECT_EQ(ToWorld8(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(ToWorld8(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(ToWorld8(0.5f), 128); // 127.5 rounds up
    EXPECT_EQ(ToWorld16(0.5f), 16384);
    EXPECT_EQ(ToWorld16(1.0f), 32768);
    // 0.5 / 32768 is a power of two, so the float holds it exactly and the scaled value is a true
    // tie.
    EXPECT_EQ(ToWorld16(float(0.5 / 32768.0)), 1); // exactly half, up
    EXPECT_EQ(ToFile16(0.5f), 32768); // 32767.5 rounds up
    EXPECT_EQ(ToFile8(1.0f), 255);

    // An integer world is scaled by its full value, 16384 / 32768, whereas float to float below
    // passes through, negative values included.
    EXPECT_EQ(ToFileFloat(uint16_t(16384)), 0.5f);
    EXPECT_EQ(ToWorldFloat(1.75f), 1.75f); // float worlds are not clamped
    EXPECT_EQ(ToFileFloat(-0.25f), -0.25f);
}

TEST(WorldConversion, ImagesKeepChannelsApartAndInPlace)
{
    // Two pixels, file order red, green, blue, alpha; the second transparent
    // with colour under it, which straight colour keeps.
    FileImage file = MakeFileImage(2, 1, Depth::Bits16);
    // Four samples for each of the two pixels. The values differ between channels so that swapped
    // channels show, and the small ones, 1, 2 and 3, show the rounding.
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

    // The way back is not the identity for small values: 3 became 2 in the world, and (2 * 65535 +
    // 16384) / 32768 gives 4. Likewise 1 comes back as 2.
    const FileImage back = WorldToFile(world, Depth::Bits16);
    EXPECT_EQ(back.depth(), Depth::Bits16);
    EXPECT_EQ(std::get<std::vector<uint16_t>>(back.samples),
        (std::vector<uint16_t> { 65535, 32768, 2, 65535, 4, 2, 65535, 0 }));

    // Through a float world 32768 / 65535 lies just above one half, so it scales to just over
    // 127.5 and becomes 128. The samples 1, 2 and 3 are far below half an 8-bit step and become 0.
    const FileImage asFloat = WorldToFile(FileToWorld(file, Depth::Float), Depth::Bits8);
    EXPECT_EQ(std::get<std::vector<uint8_t>>(asFloat.samples),
        (std::vector<uint8_t> { 255, 128, 0, 255, 0, 0, 255, 0 }));
}

namespace {

    // The per-channel rules by type, one row per depth: a world channel from
    // a file sample, a file sample from a world channel, and the depth of a
    // file image of such samples.
    template <typename T> struct Rules;
    // The auto parameters let the overload be picked by the source type, so one row serves sources
    // of each depth. The primary template has no body, so a type without a row does not compile.
    template <> struct Rules<uint8_t> {
        static uint8_t ToWorld(auto v) { return ToWorld8(v); }
        static uint8_t ToFile(auto v) { return ToFile8(v); }
        static constexpr Depth depth = Depth::Bits8;
    };
    template <> struct Rules<uint16_t> {
        static uint16_t ToWorld(auto v) { return ToWorld16(v); }
        static uint16_t ToFile(auto v) { return ToFile16(v); }
        static constexpr Depth depth = Depth::Bits16;
    };
    template <> struct Rules<float> {
        static float ToWorld(auto v) { return ToWorldFloat(v); }
        static float ToFile(auto v) { return ToFileFloat(v); }
        static constexpr Depth depth = Depth::Float;
    };

    // Repeatable scattered samples: the unsigned product wraps, and integers take bits from 13
    // upwards. Floats go below 0 and above 1 to reach the clamping; i = 1 leaves 761 after the
    // modulo and gives 0.561.
    template <typename Sample> Sample SomeSample(uint32_t i)
    {
        const uint32_t mixed = i * 2654435761u;
        if constexpr (std::is_same_v<Sample, float>)
            return static_cast<float>(mixed % 1400) / 1000.0f - 0.2f; // -0.2 .. 1.2
        else
            return static_cast<Sample>(mixed >> 13);
    }

    template <typename Pixel> Depth DepthOf() { return minihost::kDepthOf<Pixel>; }

    // An image big enough to be converted on every core, at file depth
    // Sample, into a world of depth Pixel and back into a file of each depth:
    // every channel as the per-channel rule has it.
    template <typename Sample, typename Pixel> void ExpectWholeImagesConvertChannelByChannel()
    {
        using Channel = minihost::ChannelOf<Pixel>;
        // 257 is prime, so cores that take several rows each cannot all get equal shares, and an
        // uneven last share is tested too.
        constexpr int32_t kWidth = 301, kHeight = 257;
        // The depth has to match Sample, or std::get on the next line throws for holding another
        // type.
        FileImage file = MakeFileImage(kWidth, kHeight, Rules<Sample>::depth);
        auto& samples = std::get<std::vector<Sample>>(file.samples);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = SomeSample<Sample>(static_cast<uint32_t>(i));

        minihost::HostWorld world(1, 1, DepthOf<Pixel>()); // the wrong size: made anew
        FileToWorld(file, DepthOf<Pixel>(), world);
        ASSERT_EQ(world.width(), kWidth);
        ASSERT_EQ(world.height(), kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const Sample* in
                    = samples.data() + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
                const Pixel& p = world.At<Pixel>(x, y);
                const Channel expected[] = { Rules<Channel>::ToWorld(in[0]), Rules<Channel>::ToWorld(in[1]),
                    Rules<Channel>::ToWorld(in[2]), Rules<Channel>::ToWorld(in[3]) };
                const Channel got[] = { p.red, p.green, p.blue, p.alpha };
                // Compares bytes, so float channels must agree to the last bit and not just
                // nearly.
                ASSERT_EQ(std::memcmp(expected, got, sizeof got), 0) << "pixel " << x << ", " << y;
            }

        // The argument serves only to carry the file's sample type. A failed ASSERT leaves this
        // lambda alone, so the calls for the other depths still run.
        const auto backTo = [&](auto sampleTag) {
            using Back = decltype(sampleTag);
            // A band from row 3 on, into an image of another size: remade.
            FileImage back = MakeFileImage(2, 2, Rules<Back>::depth);
            WorldToFile(world, 3, kHeight - 3, back);
            ASSERT_EQ(back.height, kHeight - 3);
            const auto& out = std::get<std::vector<Back>>(back.samples);
            for (int32_t y = 3; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const Pixel& p = world.At<Pixel>(x, y);
                    const Back expected[] = { Rules<Back>::ToFile(p.red), Rules<Back>::ToFile(p.green),
                        Rules<Back>::ToFile(p.blue), Rules<Back>::ToFile(p.alpha) };
                    // Row 0 of the output is world row 3, hence y - 3 here while the world is read
                    // at y.
                    ASSERT_EQ(std::memcmp(expected,
                                  &out[(static_cast<size_t>(y - 3) * kWidth + static_cast<size_t>(x)) * 4],
                                  sizeof expected),
                        0)
                        << "pixel " << x << ", " << y;
                }
        };
        backTo(uint8_t {});
        backTo(uint16_t {});
        backTo(float {});
    }

    template <typename Sample> void ExpectEveryWorldDepth()
    {
        // Each file depth goes into three world depths, and each of those worlds back into three
        // file depths.
        ExpectWholeImagesConvertChannelByChannel<Sample, Pixel8>();
        ExpectWholeImagesConvertChannelByChannel<Sample, Pixel16>();
        ExpectWholeImagesConvertChannelByChannel<Sample, PixelFloat>();
    }

} // namespace

TEST(WorldConversion, WholeImagesConvertChannelByChannelOnEveryCore)
{
    ExpectEveryWorldDepth<uint8_t>();
    ExpectEveryWorldDepth<uint16_t>();
    ExpectEveryWorldDepth<float>();
}

TEST(WorldConversion, RefusesBandsOutsideTheWorldAndSamplesThatDoNotFit)
{
    const minihost::HostWorld world(4, 3, Depth::Bits8);
    FileImage image = MakeFileImage(0, 0, Depth::Bits8);
    // Rows 1 to 3 are asked of a world whose last row is 2: the start is valid, but start plus
    // count is 4.
    EXPECT_THROW(WorldToFile(world, 1, 3, image), std::out_of_range);
    EXPECT_THROW(WorldToFile(world, -1, 1, image), std::out_of_range);
    FileImage broken = MakeFileImage(4, 3, Depth::Bits16);
    // Leaves 47 samples where 4 * 3 pixels need 48, so size and contents disagree.
    std::get<std::vector<uint16_t>>(broken.samples).pop_back();
    minihost::HostWorld target;
    EXPECT_THROW(FileToWorld(broken, Depth::Bits16, target), std::invalid_argument);
}

} // namespace ornavel::cli::test
