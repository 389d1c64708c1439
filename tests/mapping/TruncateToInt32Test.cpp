/*
 * Pins two conversions from double to int32_t against tables of inputs and expected results:
 * TruncateToInt32 drops the fraction, RoundToInt32 rounds halves away from zero. Both answer
 * INT32_MIN for NaN, infinities and results that do not fit, so a caller cannot tell that answer
 * from a real INT32_MIN.
 */
#include "mapping/TruncateToInt32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ornavel::test {

TEST(TruncateToInt32, TruncatesTowardZeroInRangeAndGivesMinOutside)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // What counts is the truncated value, not the input: 2147483647.9 still fits as 2147483647,
    // while 2147483648.0 is one too many and gives kMin.
    const struct {
        double in;
        int32_t out;
    } cases[] = {
        { 0.0, 0 },
        { -0.0, 0 },
        { 1.9999, 1 },
        { -1.9999, -1 },
        { 16383999.99, 16383999 },
        { 2147483647.0, 2147483647 },
        { 2147483647.9, 2147483647 },
        { 2147483648.0, kMin },
        { -2147483648.0, kMin },
        { -2147483648.9, kMin },
        { -2147483649.0, kMin },
        { 1e300, kMin },
        { -1e300, kMin },
        { std::numeric_limits<double>::infinity(), kMin },
        { -std::numeric_limits<double>::infinity(), kMin },
        { std::nan(""), kMin },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncateToInt32(c.in), c.out) << c.in;
}

TEST(TruncateToInt32, RoundsHalfAwayFromZeroAsLroundDoesInRange)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const struct {
        double in;
        int32_t out;
    } cases[] = {
        { 0.5, 1 },
        { -0.5, -1 },
        { 2.5, 3 },
        { -2.5, -3 },
        { 1.4999999999999998, 1 },
        { 0.49999999999999994, 0 }, // adding 0.5 first would round this up
        { 2147483647.49, 2147483647 },
        { 2147483647.5, kMin },
        { -2147483648.49, kMin }, // INT32_MIN itself
        { -2147483648.5, kMin },
        { std::nan(""), kMin },
        { std::numeric_limits<double>::infinity(), kMin },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToInt32(c.in), c.out) << c.in;
#if !defined(_WIN32)
        // The Windows runtime's lround adds one half first and so rounds
        // 0.49999999999999994 up; the table holds the exact answer there.
        if (c.out != kMin) {
            // The kMin rows stay out of this comparison because lround has no defined answer for
            // NaN or for values outside long, and a 64-bit long would hold 2147483648 instead of
            // giving kMin.
            EXPECT_EQ(RoundToInt32(c.in), std::lround(c.in)) << c.in;
        }
#endif
    }
}

} // namespace ornavel::test
