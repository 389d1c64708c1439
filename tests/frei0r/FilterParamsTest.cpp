/*
 * Checks how the filter's host-side values, mostly in 0..1, turn into what the effect works with.
 * One group of tests calls the single mappings directly; another stores values with
 * SetFilterParam, reads them back with GetFilterParam or passes the settings to ToEffectParams
 * with a frame size. Storing is where clamping and the handling of NaN happen, so a value read
 * back can differ from the one set.
 */
#include "frei0r/FilterParams.h"

#include "frei0r/Frei0rApi.h"
#include "params/ParamIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ornavel::frei0r {
namespace {

    // The module sees every number as 16.16, so mapped values are compared there.
    HostFixed Fixed(double value) { return minihost::ToFixed16(value); }

    TEST(FilterParams, SizeHitsThePointsItsExplanationStates)
    {
        struct Case {
            double value;
            double percent;
        };
        // The percentage is 10 to the power 3 * value, so each third of the range multiplies it by
        // ten. The default, log10(20) / 3 or about 0.434, gives 20.
        const Case cases[] = { { 0.0, 1.0 }, { 1.0 / 3.0, 10.0 }, { 2.0 / 3.0, 100.0 }, { 1.0, 1000.0 },
            { DefaultFilterSettings().size, 20.0 } };
        for (const Case& c : cases)
            EXPECT_EQ(Fixed(SizePercent(c.value)), Fixed(c.percent)) << "value " << c.value;
    }

    TEST(FilterParams, MirroringTakesTheNearestOfNineSteps)
    {
        struct Case {
            double value;
            int32_t choice;
        };
        // The steps lie 1/8 apart and a value halfway goes up: 0.0624 * 8 + 0.5 is 0.9992, which
        // drops to 0 and gives choice 1, while 0.0625 gives exactly 1 and so choice 2.
        const Case cases[] = { { 0.0, 1 }, { 0.0624, 1 }, { 0.0625, 2 }, { 0.125, 2 }, { 0.625, 6 },
            { 0.9374, 8 }, { 0.9375, 9 }, { 1.0, 9 } };
        for (const Case& c : cases)
            EXPECT_EQ(MirroringChoice(c.value), c.choice) << "value " << c.value;
        EXPECT_EQ(
            MirroringChoice(DefaultFilterSettings().mirroring), static_cast<int32_t>(MirrorStyle::Flower));
    }

    TEST(FilterParams, RotationAndFloatingCenter)
    {
        EXPECT_EQ(RotationDegrees(0.25), 90.0);
        EXPECT_EQ(RotationDegrees(1.0), 360.0);
        EXPECT_FALSE(FloatingCenterOn(0.4999));
        EXPECT_TRUE(FloatingCenterOn(0.5));
    }

    TEST(FilterParams, DefaultsAreTheEffectsOwn)
    {
        const minihost::EffectParams params = ToEffectParams(DefaultFilterSettings(), 1000, 562);
        const minihost::Point center = params.center->At(0);
        EXPECT_EQ(center.x, 500.0);
        EXPECT_EQ(center.y, 281.0);
        EXPECT_EQ(Fixed(params.size->At(0)), Fixed(20.0));
        EXPECT_EQ(params.mirroring->At(0), 6.0);
        EXPECT_EQ(params.rotation->At(0), 0.0);
        EXPECT_EQ(params.floating->At(0), 0.0);
    }

    TEST(FilterParams, CenterIsAFractionOfTheFrame)
    {
        FilterSettings settings = DefaultFilterSettings();
        // A fraction of 1 is the frame's far edge: y becomes 562, one past the last row, 561.
        const f0r_param_position_t position { 0.25, 1.0 };
        SetFilterParam(settings, kFilterCenter, &position);
        const minihost::Point center = ToEffectParams(settings, 1000, 562).center->At(0);
        EXPECT_EQ(center.x, 250.0);
        EXPECT_EQ(center.y, 562.0);
    }

    TEST(FilterParams, SetClampsToTheUnitRangeAndIgnoresNan)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        FilterSettings settings = DefaultFilterSettings();
        const double values[] = { -3.0, 7.0, nan };
        const double expected[] = { 0.0, 1.0, 1.0 }; // NaN keeps the 1 before it
        // The walk relies on these four parameters having consecutive indices. The centre is a
        // pair of doubles, so it is checked separately below.
        for (int index = kFilterSize; index <= kFilterFloatingCenter; ++index) {
            for (int i = 0; i < 3; ++i) {
                SetFilterParam(settings, index, &values[i]);
                // -1 lies outside the range, so a getter that writes nothing is noticed.
                double read = -1.0;
                GetFilterParam(settings, index, &read);
                EXPECT_EQ(read, expected[i]) << "parameter " << index << ", value " << values[i];
            }
        }
        // Each coordinate is treated by itself: x is clamped to 0, while the NaN in y leaves the
        // default 0.5 in place.
        const f0r_param_position_t outside { -0.5, nan };
        SetFilterParam(settings, kFilterCenter, &outside);
        f0r_param_position_t read {};
        GetFilterParam(settings, kFilterCenter, &read);
        EXPECT_EQ(read.x, 0.0);
        EXPECT_EQ(read.y, 0.5);
    }

    // The thread count is a whole number, not a 0..1 value: set as given
    // within 0..1024, rounded down; 0 and anything unusable mean every core.
    TEST(FilterParams, ThreadCountIsAWholeNumber)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        struct Case {
            double value;
            double stored;
        };
        // One settings object runs through all the cases, so their order matters: NaN has to
        // follow infinity to find 1024 stored.
        const Case cases[] = { { 4.0, 4.0 }, { 2.9, 2.0 }, { 0.5, 0.0 }, { -3.0, 0.0 }, { 5000.0, 1024.0 },
            { inf, 1024.0 }, { nan, 1024.0 } }; // NaN keeps what was set before
        FilterSettings settings = DefaultFilterSettings();
        EXPECT_EQ(settings.threads, 0.0);
        for (const Case& c : cases) {
            SetFilterParam(settings, kFilterThreads, &c.value);
            double read = -1.0;
            GetFilterParam(settings, kFilterThreads, &read);
            EXPECT_EQ(read, c.stored) << c.value;
            EXPECT_EQ(ThreadCount(read), static_cast<unsigned>(c.stored)) << c.value;
        }
        // ThreadCount must also cope with values that did not pass through SetFilterParam. 1e12
        // does not fit a 32-bit unsigned, so the limit has to apply before the conversion.
        EXPECT_EQ(ThreadCount(-1.0), 0u);
        EXPECT_EQ(ThreadCount(nan), 0u);
        EXPECT_EQ(ThreadCount(1e12), kMaxFilterThreads);
    }

} // namespace
} // namespace ornavel::frei0r
