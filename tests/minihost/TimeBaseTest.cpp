/*
 * Pins down the host's number conversions: frame rates into a scale and step, shutter angles and
 * other values into 16.16 fixed point. Accepted cases check the rounding and the cap on the step;
 * the others check that input out of range throws InputError.
 */
#include "minihost/MiniHost.h"
#include "minihost/TestModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace minihost {
namespace {

    TEST(TimeBase, ScalesTheRateSoThatShutterProductsFit)
    {
        struct Case {
            int32_t num;
            uint32_t den;
            int32_t scale;
            int32_t step;
        };
        // Scale and step are num and den times the same k, floor(16383 / den) held between 1 and
        // 100. A step of 16383 times the 131072 of a 720 degree shutter is 2147352576, just inside
        // int32_t; 16384 would give 2^31.
        const Case cases[] = {
            { 24, 1, 2400, 100 }, // k capped at 100
            { 30000, 1001, 480000, 16016 }, // k = floor(16383 / 1001) = 16
            { 25, 16383, 25, 16383 }, // k = 1
            { 25, 20000, 25, 20000 }, // k would be 0: at least 1
        };
        for (const Case& c : cases) {
            const TimeBase base = MakeTimeBase(c.num, c.den);
            EXPECT_EQ(base.scale, c.scale) << c.num << "/" << c.den;
            EXPECT_EQ(base.step, c.step) << c.num << "/" << c.den;
        }
        // The largest shutter angle times the largest capped step still fits.
        EXPECT_LE(int64_t(ShutterToFixed(720)) * 16383, std::numeric_limits<int32_t>::max());
    }

    TEST(TimeBase, RefusesRatesItCannotHold)
    {
        EXPECT_THROW(MakeTimeBase(0, 1), InputError);
        EXPECT_THROW(MakeTimeBase(24, 0), InputError);
        EXPECT_THROW(MakeTimeBase(std::numeric_limits<int32_t>::max(), 1), InputError); // 100 * N overflows
    }

    TEST(Fixed, RoundsHalfAwayFromZero)
    {
        // Half of the smallest 16.16 step. 5 * half is 2.5 steps and goes to 3, its negative to
        // -3, where rounding half up would give -2.
        const double half = 0.5 / 65536;
        EXPECT_EQ(ToFixed16(half), 1);
        EXPECT_EQ(ToFixed16(-half), -1);
        EXPECT_EQ(ToFixed16(5 * half), 3);
        EXPECT_EQ(ToFixed16(-5 * half), -3);
        EXPECT_EQ(ToFixed16(0.4 / 65536), 0);
        EXPECT_EQ(ToFixed16(20.0), 20 * 65536);
        EXPECT_EQ(ToFixed16(-32767.5), -2147450880);

        EXPECT_EQ(ShutterToFixed(180), 32768);
        EXPECT_EQ(ShutterToFixed(720), 131072);
        EXPECT_EQ(ShutterToFixed(-360), -65536);
        EXPECT_EQ(ShutterToFixed(1), 182); // 182.04
        EXPECT_EQ(ShutterToFixed(360 * half), 1);
    }

    TEST(Fixed, RefusesWhatSixteenSixteenCannotHold)
    {
        // 32768 is 2^31 in 16.16 and overflows; -32768 would just fit, yet it is refused too.
        for (double v : { 32768.0, -32768.0, std::nan(""), double(INFINITY) })
            EXPECT_THROW(ToFixed16(v, "Rotation"), InputError) << v;
        EXPECT_MESSAGE(InputError, ToFixed16(1e6, "Rotation"), "Rotation");
    }

} // namespace
} // namespace minihost
