#include "ProgressBar.h"

#include <gtest/gtest.h>

namespace ornavel::cli::test {

TEST(ProgressBar, CountRateAndTimeLeft)
{
    EXPECT_EQ(ProgressLine(0, 48, 0.0, 8), "[--------] 0/48 frames");
    EXPECT_EQ(ProgressLine(12, 48, 2.0, 8), "[##------] 12/48 frames  6.0 frames/s  0:06 left");
    EXPECT_EQ(ProgressLine(1, 90001, 1.0, 8), "[--------] 1/90001 frames  1.0 frames/s  25:00:00 left");
    EXPECT_EQ(ProgressLine(48, 48, 4.0, 8), "[########] 48/48 frames  12.0 frames/s");
    // A movie on a pipe: how many frames there are is not known, so no bar and no time left.
    EXPECT_EQ(ProgressLine(0, 0, 0.0, 8), "0 frames");
    EXPECT_EQ(ProgressLine(12, 0, 2.0, 8), "12 frames  6.0 frames/s");
}

TEST(ProgressBar, FitsTheTerminalItIsDrawnOn)
{
    const std::string wide = ProgressLine(12, 48, 2.0, 30);
    EXPECT_EQ(ProgressLineFor(12, 48, 2.0, 0), wide);
    EXPECT_EQ(ProgressLineFor(12, 48, 2.0, 200), wide);
    // Narrower terminals: a narrower bar, then the line cut, never reaching the last column.
    const std::pair<int, const char*> narrow[] = {
        { 60, "[####---------------] 12/48 frames  6.0 frames/s  0:06 left" },
        { 44, "[---] 12/48 frames  6.0 frames/s  0:06 left" },
        { 41, "[] 12/48 frames  6.0 frames/s  0:06 left" },
        { 12, "[] 12/48 fr" },
    };
    for (const auto& [columns, line] : narrow)
        EXPECT_EQ(ProgressLineFor(12, 48, 2.0, columns), line) << columns;
    for (int columns = 1; columns <= 100; ++columns)
        EXPECT_LT(int(ProgressLineFor(1, 90001, 1.0, columns).size()), columns) << columns;
}

} // namespace ornavel::cli::test
