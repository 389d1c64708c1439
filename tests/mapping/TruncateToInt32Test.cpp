/*
 * Pins TruncateToInt32 at the edges of int32_t: fractions drop toward zero, so 2147483647.9 still
 * fits, while 2147483648, the infinities and NaN give INT32_MIN. A caller cannot tell that result
 * from a real one, since -2147483648.9 also truncates to it.
 */
#include "mapping/TruncateToInt32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ornavel::test {

TEST(TruncateToInt32, TruncatesTowardZeroInRangeAndGivesMinOutside)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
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

} // namespace ornavel::test
