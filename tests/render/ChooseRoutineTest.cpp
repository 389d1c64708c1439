/*
 * Pins the choice between Still, LineBlur and StepBlur with a table of shutter-open and
 * shutter-close values. Each row keeps the same opening set, varies the closing one and hands both
 * to ChooseRoutine as FrameParameters. Unchanged values or a closed shutter give Still. A change
 * of size, or of the centre of a floating grid, gives StepBlur, except for styles 1, 6 and 9,
 * which give LineBlur.
 */
#include "render/ChooseRoutine.h"

#include <gtest/gtest.h>

namespace ornavel::test {

TEST(ChooseRoutine, FollowsWhatChangesBetweenTheShutterTimes)
{
    using enum RoutineKind;
    // The order is centre x, centre y, size, angle, so { 100, 50, 21, 30 } differs from base in
    // size only.
    const ShutterValues base { 100, 50, 20, 30 };
    // A shift count of 38 cut to five bits is 6, the Flower style, so an index has to be
    // range-checked before a mask is tested with it.
    const struct {
        const char* what;
        HostFixed shutterAngle;
        bool floating;
        int32_t style;
        ShutterValues close;
        RoutineKind expected;
    } cases[] = {
        { "nothing changes", 0x8000, false, 2, base, Still },
        { "everything changes, shutter closed", 0, false, 2, { 1, 2, 3, 4 }, Still },
        { "rotation", 0x8000, false, 2, { 100, 50, 20, 31 }, LineBlur },
        { "centre x, fixed grid", 0x8000, false, 2, { 101, 50, 20, 30 }, LineBlur },
        { "centre y, floating grid", 0x8000, true, 2, { 100, 49, 20, 30 }, StepBlur },
        { "size", 0x8000, false, 2, { 100, 50, 21, 30 }, StepBlur },
        { "size and centre, fixed grid", 0x8000, false, 2, { 101, 50, 21, 30 }, StepBlur },
        { "rotation and floating centre", 0x8000, true, 2, { 101, 50, 20, 31 }, StepBlur },
        { "size, Unfold", 0x8000, false, 1, { 100, 50, 21, 30 }, LineBlur },
        { "floating centre, Flower", 0x8000, true, 6, { 101, 50, 20, 30 }, LineBlur },
        { "size, Starlish", 0x8000, true, 9, { 101, 50, 21, 30 }, LineBlur },
        { "size, Wheel", 0x8000, false, 2, { 100, 50, 21, 30 }, StepBlur },
        { "size, Flipper", 0x8000, false, 8, { 100, 50, 21, 30 }, StepBlur },
        { "Flower alone does not blur", 0x8000, false, 6, base, Still },
        { "size, style 0", 0x8000, false, 0, { 100, 50, 21, 30 }, StepBlur },
        { "size, style 10", 0x8000, false, 10, { 100, 50, 21, 30 }, StepBlur },
        { "size, style -1 (unsigned: huge)", 0x8000, false, -1, { 100, 50, 21, 30 }, StepBlur },
        { "size, style 38 (bit 6 of a shifted mask)", 0x8000, false, 38, { 100, 50, 21, 30 }, StepBlur },
        { "negative shutter angle", -0x8000, false, 2, { 100, 50, 20, 31 }, LineBlur },
    };
    for (const auto& c : cases) {
        const FrameParameters parameters { c.floating, c.style, base, c.close };
        EXPECT_EQ(ChooseRoutine(c.shutterAngle, parameters), c.expected) << c.what;
    }
}

} // namespace ornavel::test
