/*
 * Checks how keyframed values read between, on and outside their keys. At interpolates linearly
 * and HeldAt keeps the value of the last key reached; both give the first key's value before it
 * and the last key's value after it. An Animated accepts unsorted keys but throws InputError for
 * an empty list, two keys on one frame or a NaN frame.
 */
#include "minihost/MiniHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace minihost {
namespace {

    TEST(Animated, InterpolatesLinearlyAndHoldsOutside)
    {
        // Given out of order on purpose.
        const Animated value(std::vector<Keyframe> { { 10, 30 }, { 0, 10 }, { 20, 0 } });
        EXPECT_EQ(value.At(-5), 10);
        EXPECT_EQ(value.At(0), 10);
        // Frame 5 is half way from 10 at frame 0 to 30 at frame 10.
        EXPECT_EQ(value.At(5), 20);
        EXPECT_EQ(value.At(2.5), 15);
        EXPECT_EQ(value.At(15), 15);
        EXPECT_EQ(value.At(25), 0);
        EXPECT_EQ(Animated(4.25).At(1e9), 4.25);
    }

    // 211 + (-195.9 - 211) * 1 is not -195.9 in double, so a keyframe's own
    // frame must give its value without interpolating.
    TEST(Animated, GivesAKeyframeItsOwnValueExactly)
    {
        const Animated value(std::vector<Keyframe> { { 0, 211.0 }, { 10, -195.9 }, { 20, 0 } });
        EXPECT_EQ(value.At(10), -195.9);
        EXPECT_EQ(value.HeldAt(10), -195.9);
    }

    TEST(Animated, HeldValuesStepAtEachKeyframe)
    {
        const Animated value(std::vector<Keyframe> { { 0, 1 }, { 5, 6 } });
        EXPECT_EQ(value.HeldAt(-1), 1);
        EXPECT_EQ(value.HeldAt(4.99), 1);
        EXPECT_EQ(value.HeldAt(5), 6);
        EXPECT_EQ(value.HeldAt(50), 6);
    }

    TEST(Animated, RefusesKeyframesItCannotOrder)
    {
        EXPECT_THROW(Animated(std::vector<Keyframe> {}), InputError);
        EXPECT_THROW(Animated(std::vector<Keyframe> { { 3, 1 }, { 3, 2 } }), InputError);
        EXPECT_THROW(Animated(std::vector<Keyframe> { { std::nan(""), 1 } }), InputError);
    }

    TEST(AnimatedPoint, InterpolatesBothCoordinates)
    {
        const AnimatedPoint point(std::vector<PointKeyframe> { { 0, 0, 100 }, { 4, 40, 0 } });
        const Point mid = point.At(1);
        EXPECT_EQ(mid.x, 10);
        // One frame of four is a quarter of the way, so 100 falls by 25.
        EXPECT_EQ(mid.y, 75);
        ASSERT_EQ(point.keys().size(), 2u);
        EXPECT_EQ(point.keys()[1].x, 40);
    }

} // namespace
} // namespace minihost
