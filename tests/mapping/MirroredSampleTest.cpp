/*
 * Pins MirrorWrap to exact results: moderate positions fold into the range from 0 to the period,
 * running backward in odd copies, so 1.25 periods come back as 0.75, while a zero period gives 0
 * even for 1e300.
 */
#include "mapping/MirroredSample.h"

#include <gtest/gtest.h>

namespace ornavel::test {

TEST(MirroredSample, WrapsIntoAlternatelyMirroredCopies)
{
    const double w = 999;
    const struct {
        double s, r;
    } cases[] = {
        { 0, 0 },
        { 500, 500 },
        { -0.5 * w, 0.5 * w },
        { -1.5 * w, 0.5 * w },
        { 1.25 * w, 0.75 * w },
        { w, w },
        { 2 * w, 0 },
        { -w, w },
        { -2 * w, 0 },
        { 3 * w + 1, w - 1 },
        // The floored quotient would be INT32_MIN - 1: its parity is still odd.
        { -1e300, 1e300 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MirrorWrap(c.s, w), c.r) << c.s;
}

TEST(MirroredSample, APeriodOfZeroSamplesAtZero)
{
    for (double s : { 0.0, 3.5, -7.0, 1e300 })
        EXPECT_EQ(MirrorWrap(s, 0), 0.0) << s;
}

} // namespace ornavel::test
