#include "frei0r/FilterParams.h"

#include "frei0r/Frei0rApi.h"
#include "mapping/TruncateToInt32.h"
#include "params/ParamIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ornavel::frei0r {
namespace {

    // The module sees every number as 16.16, so mapped values are compared there.
    HostFixed Fixed(double value) { return minihost::ToFixed16(value); }

    // The module the defaults and the size's range come from, loaded once.
    const minihost::Module& TheModule()
    {
        static const minihost::Module module = minihost::Module::Load(ORNAVEL_EFFECT_MODULE);
        return module;
    }

    const FilterSettings& Defaults()
    {
        static const FilterSettings defaults = DefaultFilterSettings(TheModule());
        return defaults;
    }

    minihost::EffectParams Mapped(const FilterSettings& settings, int32_t width = 1000, int32_t height = 562)
    {
        return ToEffectParams(settings, Defaults(), TheModule(), width, height);
    }

    void SetNumber(FilterSettings& settings, int index, double value)
    {
        SetFilterParam(settings, index, &value);
    }

    TEST(FilterParams, SizeHitsThePointsItsExplanationStates)
    {
        struct Case {
            double value;
            double percent;
        };
        const Case logarithmic[] = { { 0.0, 1.0 }, { 1.0 / 3.0, 10.0 }, { 2.0 / 3.0, 100.0 }, { 1.0, 1000.0 },
            { Defaults().size, 20.0 } };
        for (const Case& c : logarithmic)
            EXPECT_EQ(Fixed(SizePercent(c.value)), Fixed(c.percent)) << "value " << c.value;
        // Linear Size is linear, and below the module's 1 % it gives 1 %.
        const Case linear[] = { { 0.01, 10.0 }, { 0.055, 55.0 }, { 1.0, 1000.0 },
            { Defaults().sizePercent, 20.0 }, { 0.0005, 1.0 }, { 0.0, 1.0 } };
        for (const Case& c : linear) {
            FilterSettings settings = Defaults();
            SetNumber(settings, kFilterSizePercent, c.value);
            EXPECT_EQ(Fixed(Mapped(settings).size->At(0)), Fixed(c.percent)) << "value " << c.value;
        }
    }

    TEST(FilterParams, MirroringTakesTheNearestOfNineSteps)
    {
        struct Case {
            double value;
            int32_t choice;
        };
        const Case cases[] = { { 0.0, 1 }, { 0.0624, 1 }, { 0.0625, 2 }, { 0.125, 2 }, { 0.625, 6 },
            { 0.9374, 8 }, { 0.9375, 9 }, { 1.0, 9 } };
        for (const Case& c : cases)
            EXPECT_EQ(MirroringChoice(c.value), c.choice) << "value " << c.value;
        EXPECT_EQ(MirroringChoice(Defaults().mirroring), static_cast<int32_t>(MirrorStyle::Flower));
    }

    // A style's number (as the OBS filter's list gives it) maps to the value
    // that chooses that style, whatever the number of styles; numbers
    // outside the steps take the nearest end.
    TEST(FilterParams, EveryStyleNumberMapsToTheValueThatChoosesIt)
    {
        const std::vector<std::string>& styles = TheModule().parameter(kParamMirroring).choices;
        ASSERT_FALSE(styles.empty());
        for (int32_t style = 1; style <= static_cast<int32_t>(styles.size()); ++style) {
            FilterSettings settings = Defaults();
            SetNumber(settings, kFilterMirroring, MirroringValue(style));
            EXPECT_EQ(Mapped(settings).mirroring->HeldAt(0), style) << styles[size_t(style - 1)];
        }
        const struct {
            int64_t style;
            double value;
        } cases[] = { { 1, 0.0 }, { 2, 0.125 }, { 5, 0.5 }, { 9, 1.0 }, { 0, 0.0 }, { -7, 0.0 }, { 10, 1.0 },
            { INT64_MAX, 1.0 } };
        for (const auto& c : cases)
            EXPECT_EQ(MirroringValue(c.style), c.value) << c.style;
    }

    // Rotation is in turns and goes past one either way, as far as the
    // module's 16.16 angle holds whole degrees.
    TEST(FilterParams, RotationTurnsBeyondOneTurnUpToTheModulesLimit)
    {
        struct Case {
            double value;
            double degrees;
        };
        const Case cases[] = { { 0.25, 90.0 }, { 1.0, 360.0 }, { 3.0, 1080.0 }, { -2.5, -900.0 },
            { 1000.0, kMaxRotationDegrees }, { -1e300, -kMaxRotationDegrees } };
        for (const Case& c : cases) {
            FilterSettings settings = Defaults();
            SetNumber(settings, kFilterRotation, c.value);
            EXPECT_EQ(Fixed(Mapped(settings).rotation->At(0)), Fixed(c.degrees)) << "value " << c.value;
        }
        EXPECT_FALSE(FloatingCenterOn(0.4999));
        EXPECT_TRUE(FloatingCenterOn(0.5));
    }

    TEST(FilterParams, DefaultsAreTheModulesOwn)
    {
        const minihost::EffectParams params = Mapped(Defaults());
        const minihost::Point center = params.center->At(0);
        EXPECT_EQ(center.x, 500.0);
        EXPECT_EQ(center.y, 281.0);
        EXPECT_EQ(Fixed(params.size->At(0)), Fixed(20.0));
        EXPECT_EQ(params.mirroring->At(0), 6.0);
        EXPECT_EQ(params.rotation->At(0), 0.0);
        EXPECT_EQ(params.floating->At(0), 0.0);
        // Both forms of the centre and of the size start at the same place.
        EXPECT_EQ(Defaults().centerXNumber, Defaults().centerX);
        EXPECT_EQ(Defaults().centerYNumber, Defaults().centerY);
        EXPECT_EQ(Fixed(LinearSizePercent(Defaults().sizePercent)), Fixed(SizePercent(Defaults().size)));
        EXPECT_EQ(Defaults().threads, 0.0);
    }

    // Center X Fraction and Center Y Fraction place the centre once either differs from the
    // middle, whatever the position says and in whichever order they were
    // set; at the middle the position decides. The same for the two sizes.
    TEST(FilterParams, TheLaterFormDecidesOnceItLeavesItsDefault)
    {
        struct CenterCase {
            f0r_param_position_t position;
            double x, y; // Center X, Center Y
            double expectedX, expectedY; // pixels of 1000 x 562
        };
        const CenterCase centers[] = {
            { { 0.25, 1.0 }, 0.5, 0.5, 250.0, 562.0 }, // the position alone, as ffmpeg and GStreamer set it
            { { 0.5, 0.5 }, 0.1, 0.5, 100.0, 281.0 }, // the numbers alone, as MLT sets them
            { { 0.5, 0.5 }, 0.5, 0.9, 500.0, 505.8 },
            { { 0.25, 1.0 }, 0.1, 0.2, 100.0, 112.4 }, // both: the numbers
            { { 0.25, 1.0 }, 0.5, 0.5, 250.0, 562.0 }, // numbers at the middle: the position
        };
        for (const CenterCase& c : centers) {
            for (bool numbersFirst : { false, true }) {
                FilterSettings settings = Defaults();
                if (!numbersFirst)
                    SetFilterParam(settings, kFilterCenter, &c.position);
                SetNumber(settings, kFilterCenterX, c.x);
                SetNumber(settings, kFilterCenterY, c.y);
                if (numbersFirst)
                    SetFilterParam(settings, kFilterCenter, &c.position);
                const minihost::Point center = Mapped(settings).center->At(0);
                EXPECT_EQ(Fixed(center.x), Fixed(c.expectedX)) << c.x << ", " << c.y;
                EXPECT_EQ(Fixed(center.y), Fixed(c.expectedY)) << c.x << ", " << c.y;
            }
        }
        struct SizeCase {
            double size, sizePercent, expected;
        };
        const SizeCase sizes[] = { { 1.0 / 3.0, Defaults().sizePercent, 10.0 },
            { Defaults().size, 0.5, 500.0 }, { 1.0, 0.05, 50.0 }, { 1.0 / 3.0, 0.0, 1.0 } };
        for (const SizeCase& c : sizes) {
            FilterSettings settings = Defaults();
            SetNumber(settings, kFilterSize, c.size);
            SetNumber(settings, kFilterSizePercent, c.sizePercent);
            EXPECT_EQ(Fixed(Mapped(settings).size->At(0)), Fixed(c.expected))
                << c.size << ", " << c.sizePercent;
        }
    }

    TEST(FilterParams, SetClampsToTheUnitRangeAndIgnoresNan)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        FilterSettings settings = Defaults();
        const double values[] = { -3.0, 7.0, nan };
        const double expected[] = { 0.0, 1.0, 1.0 }; // NaN keeps the 1 before it
        for (int index : { kFilterSize, kFilterMirroring, kFilterFloatingCenter, kFilterCenterX,
                 kFilterCenterY, kFilterSizePercent }) {
            for (int i = 0; i < 3; ++i) {
                SetNumber(settings, index, values[i]);
                double read = -1.0;
                GetFilterParam(settings, index, &read);
                EXPECT_EQ(read, expected[i]) << "parameter " << index << ", value " << values[i];
            }
        }
        SetNumber(settings, kFilterRotation, 7.0);
        SetNumber(settings, kFilterRotation, nan);
        double rotation = 0.0;
        GetFilterParam(settings, kFilterRotation, &rotation);
        EXPECT_EQ(rotation, 7.0);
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
        const Case cases[] = { { 4.0, 4.0 }, { 2.9, 2.0 }, { 0.5, 0.0 }, { -3.0, 0.0 }, { 5000.0, 1024.0 },
            { inf, 1024.0 }, { nan, 1024.0 } }; // NaN keeps what was set before
        FilterSettings settings = Defaults();
        for (const Case& c : cases) {
            SetFilterParam(settings, kFilterThreads, &c.value);
            double read = -1.0;
            GetFilterParam(settings, kFilterThreads, &read);
            EXPECT_EQ(read, c.stored) << c.value;
            EXPECT_EQ(ThreadCount(read), static_cast<unsigned>(TruncateToInt32(c.stored))) << c.value;
        }
        EXPECT_EQ(ThreadCount(-1.0), 0u);
        EXPECT_EQ(ThreadCount(nan), 0u);
        EXPECT_EQ(ThreadCount(1e12), kMaxFilterThreads);
    }

} // namespace
} // namespace ornavel::frei0r
