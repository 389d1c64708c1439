/*
 * Turns option text into scalar and point tracks: a bare value gives a constant, frame:value pairs
 * split by blanks give interpolated keys, and malformed text raises an InputError that names the
 * option.
 */
#include "Keyframes.h"
#include "CliError.h"

#include <gtest/gtest.h>

namespace ornavel::cli::test {

TEST(Keyframes, ConstantsAndKeyframes)
{
    const minihost::Animated constant = ParseScalarTrack(" 20.5 ", "--size");
    EXPECT_TRUE(constant.IsConstant());
    EXPECT_EQ(constant.At(100), 20.5);

    const minihost::Animated keys = ParseScalarTrack("0:20  48:40\t96:-10", "--size");
    ASSERT_EQ(keys.keys().size(), 3u);
    EXPECT_EQ(keys.keys()[1].frame, 48);
    EXPECT_EQ(keys.keys()[1].value, 40);
    // Frame 24 is midway between the keys 0:20 and 48:40, so the value is their mean, 30.
    EXPECT_EQ(keys.At(24), 30);

    const minihost::AnimatedPoint point = ParsePointTrack("960,540", "--center");
    EXPECT_TRUE(point.IsConstant());
    EXPECT_EQ(point.At(7).x, 960);
    EXPECT_EQ(point.At(7).y, 540);

    const minihost::AnimatedPoint moving = ParsePointTrack("0:100,50 10:200,-50", "--center");
    ASSERT_EQ(moving.keys().size(), 2u);
    EXPECT_EQ(moving.At(5).x, 150);
    EXPECT_EQ(moving.At(5).y, 0);
}

TEST(Keyframes, RefusesWhatItCannotRead)
{
    struct Case {
        const char* text;
        bool point;
    };
    // Frames must be whole, not negative and strictly rising; values must be finite, which 1e999
    // is not as a double. In "0:1, 2" the blank splits the pair.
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
            // Reached only when nothing was thrown. It does not end the loop, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(option), std::string::npos) << error.what();
        }
    }
}

} // namespace ornavel::cli::test
