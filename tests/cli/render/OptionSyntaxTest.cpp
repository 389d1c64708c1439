/*
 * Feeds option texts to the readers and checks the values they return, or that they throw
 * InputError. The readers for ranges, ratios, rectangles, depths and styles return plain values;
 * the two track parsers return animations that are then sampled by frame. A reader is told the
 * name of its option so that its error message can carry it, which the style and keyframe tests
 * check. The tests share nothing but a constant list of style names, so they can run in any order.
 */
#include "OptionSyntax.h"
#include "CliError.h"

#include <gtest/gtest.h>

#include <functional>

namespace ornavel::cli::test {

TEST(OptionSyntax, ReadsEachValueKind)
{
    EXPECT_EQ(ReadFrameRange("0-47", "--frames").second, 47);
    // A range may start and end on the same frame; only an end before the start, such as 5-2
    // further down, is refused.
    EXPECT_EQ(ReadFrameRange("5-5", "--frames").first, 5);
    const IntegerPair ntsc = ReadRatio("30000/1001", "--fps");
    EXPECT_EQ(ntsc.first, 30000);
    EXPECT_EQ(ntsc.second, 1001);
    // A rate without a slash is a whole number over 1.
    EXPECT_EQ(ReadRatio("25", "--fps").second, 1);
    // One number fills both halves of the pair, while "2,4" sets them separately.
    const IntegerPair both = ReadDownsample("3", "--downsample");
    EXPECT_EQ(both.first, 3);
    EXPECT_EQ(both.second, 3);
    EXPECT_EQ(ReadDownsample("2,4", "--downsample").second, 4);
    // The order is left, top, right, bottom, and an edge may be negative.
    const HostRect rect = ReadRect("-10,0,96,64", "--roi");
    EXPECT_EQ(rect.left, -10);
    EXPECT_EQ(rect.bottom, 64);
    EXPECT_EQ(ReadDepth("float", "--depth"), Depth::Float);
    EXPECT_EQ(ReadDepth("16", "--depth"), Depth::Bits16);
    EXPECT_EQ(ReadProtocol("classic", "--protocol"), minihost::Protocol::Classic);
}

TEST(OptionSyntax, FrameRatesAsEditorsReadThem)
{
    struct Case {
        const char* text;
        int32_t num, den;
    };
    // A decimal close to a 1001 rate becomes that exact fraction: 30000/1001 is 29.97003, so 29.97
    // gives it and not 2997/100. Both 23.976 and 23.98 land on 24000/1001. 29.9 is too far from
    // any such rate and stays 299/10, and 12.5 comes back in lowest terms as 25/2.
    const Case cases[] = { { "29.97", 30000, 1001 }, { "23.976", 24000, 1001 }, { "59.94", 60000, 1001 },
        { "23.98", 24000, 1001 }, { "119.88", 120000, 1001 }, { "30000/1001", 30000, 1001 }, { "25", 25, 1 },
        { "24.0", 24, 1 }, { "12.5", 25, 2 }, { "29.9", 299, 10 }, { "0.5", 1, 2 } };
    for (const Case& c : cases) {
        const IntegerPair rate = ReadFrameRate(c.text, "--fps");
        EXPECT_EQ(rate.first, c.num) << c.text;
        EXPECT_EQ(rate.second, c.den) << c.text;
    }
    for (const char* bad : { "0", "-24", "24/0", "0.0001", "fast", "29.97/1", "" })
        EXPECT_THROW(ReadFrameRate(bad, "--fps"), InputError) << bad;
}

// Styles as a module might list them.
const std::vector<std::string> kStyles = { "Unfold", "Wheel", "Fish Head", "Can Meas", "Dia Cross" };

TEST(OptionSyntax, StyleByNameOrNumber)
{
    // A style's number is its place in the list counted from 1. Names match without regard to
    // case, and a hyphen or a missing space does not matter, so "DIACROSS" finds "Dia Cross".
    EXPECT_EQ(ReadStyle("Unfold", "--mirroring", kStyles), 1);
    EXPECT_EQ(ReadStyle("Fish Head", "--mirroring", kStyles), 3);
    EXPECT_EQ(ReadStyle("fish-head", "--mirroring", kStyles), 3);
    EXPECT_EQ(ReadStyle("DIACROSS", "--mirroring", kStyles), 5);
    EXPECT_EQ(ReadStyle("4", "--mirroring", kStyles), 4);
    try {
        ReadStyle("6", "--mirroring", kStyles);
        ADD_FAILURE() << "no error for a number past the list";
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(), "--mirroring: style number 6 is outside the valid range 1 to 5");
    }
}

TEST(OptionSyntax, RefusesWhatItCannotRead)
{
    // The calls are wrapped in lambdas so that each one throws inside EXPECT_THROW and not while
    // the array is built. ReadRatio refuses 23.976 although ReadFrameRate accepts it: only the
    // latter takes decimals.
    const std::function<void()> bad[] = {
        [] { ReadFrameRange("5-2", "--frames"); },
        [] { ReadFrameRange("-1-2", "--frames"); },
        [] { ReadFrameRange("3", "--frames"); },
        [] { ReadRatio("0", "--fps"); },
        [] { ReadRatio("24/0", "--fps"); },
        [] { ReadRatio("24/1/2", "--fps"); },
        [] { ReadRatio("23.976", "--fps"); },
        [] { ReadDownsample("0", "--downsample"); },
        [] { ReadDownsample("2,", "--downsample"); },
        [] { ReadRect("0,0,10", "--roi"); },
        [] { ReadRect("10,0,5,5", "--roi"); },
        [] { ReadStyle("0", "--mirroring", kStyles); },
        [] { ReadStyle("10", "--mirroring", kStyles); },
        [] { ReadStyle("Tulip", "--mirroring", kStyles); },
        [] { ReadDepth("12", "--depth"); },
        [] { ReadProtocol("fast", "--protocol"); },
    };
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_THROW(bad[i](), InputError) << "case " << i;
}

TEST(OptionSyntax, ConstantsAndKeyframes)
{
    // Blanks around a constant are ignored, and it has the same value at whatever frame is asked
    // for.
    const minihost::Animated constant = ParseScalarTrack(" 20.5 ", "--size");
    EXPECT_TRUE(constant.IsConstant());
    EXPECT_EQ(constant.At(100), 20.5);

    // Keys may be separated by several blanks or a tab.
    const minihost::Animated keys = ParseScalarTrack("0:20  48:40\t96:-10", "--size");
    ASSERT_EQ(keys.keys().size(), 3u);
    EXPECT_EQ(keys.keys()[1].frame, 48);
    EXPECT_EQ(keys.keys()[1].value, 40);
    // Values between keys are interpolated linearly: frame 24 is halfway from 0 to 48, so halfway
    // from 20 to 40.
    EXPECT_EQ(keys.At(24), 30);

    const minihost::AnimatedPoint point = ParsePointTrack("960,540", "--center");
    EXPECT_TRUE(point.IsConstant());
    EXPECT_EQ(point.At(7).x, 960);
    EXPECT_EQ(point.At(7).y, 540);

    // Both coordinates move together: at frame 5 of 10, x is halfway from 100 to 200 and y halfway
    // from 50 to -50.
    const minihost::AnimatedPoint moving = ParsePointTrack("0:100,50 10:200,-50", "--center");
    ASSERT_EQ(moving.keys().size(), 2u);
    EXPECT_EQ(moving.At(5).x, 150);
    EXPECT_EQ(moving.At(5).y, 0);
}

TEST(OptionSyntax, RefusesKeyframesItCannotRead)
{
    struct Case {
        const char* text;
        bool point;
    };
    // Frames must be whole, not negative and strictly increasing, so a repeated frame is refused
    // like a descending one. Values must be finite: 1e999 overflows a double. In "0:1, 2" the
    // blank ends the key, which leaves it without a y.
    const Case cases[] = { { "", false }, { "abc", false }, { "1,2", false }, { "0:", false },
        { ":5", false }, { "0:5 x", false }, { "-1:5", false }, { "1.5:5", false }, { "0:5 0:6", false },
        { "4:5 2:6", false }, { "0:nan", false }, { "0:1e999", false }, { "5", true }, { "1,2,3", true },
        { "0:1", true }, { "0:1,2 3:4", true }, { "0:1, 2", true } };
    for (const Case& c : cases) {
        const char* option = c.point ? "--center" : "--size";
        try {
            if (c.point)
                ParsePointTrack(c.text, option);
            else
                ParseScalarTrack(c.text, option);
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(option), std::string::npos) << error.what();
        }
    }
}

} // namespace ornavel::cli::test
