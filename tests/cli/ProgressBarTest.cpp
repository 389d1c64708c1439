/*
 * Pins the text of the progress line: bar, count, rate and time left, at the start, midway and at
 * the end.
 */
#include "ProgressBar.h"

#include <gtest/gtest.h>

namespace ornavel::cli::test {

TEST(ProgressBar, CountRateAndTimeLeft)
{
    EXPECT_EQ(ProgressLine(0, 48, 0.0, 8), "[--------] 0/48 frames");
    // 12 frames in 2 s are 6 a second, so the other 36 need 6 s; 12/48 of 8 cells is 2.
    EXPECT_EQ(ProgressLine(12, 48, 2.0, 8), "[##------] 12/48 frames  6.0 frames/s  0:06 left");
    // 90000 frames at 1 a second are 25 hours, which are not folded into days.
    EXPECT_EQ(ProgressLine(1, 90001, 1.0, 8), "[--------] 1/90001 frames  1.0 frames/s  25:00:00 left");
    EXPECT_EQ(ProgressLine(48, 48, 4.0, 8), "[########] 48/48 frames  12.0 frames/s");
}

} // namespace ornavel::cli::test
