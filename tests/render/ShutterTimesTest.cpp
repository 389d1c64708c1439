#include "render/ShutterTimes.h"

#include <gtest/gtest.h>

namespace ornavel::test {

TEST(ShutterTimes, PhaseAndAngleAreFlooredSharesOfTheStepIn32BitArithmetic)
{
    const struct {
        int32_t currentTime, timeStep;
        HostFixed angle, phase;
        int32_t open, close;
    } cases[] = {
        { 240, 10, 0, 0x8000, 240, 240 }, // a closed shutter ignores the phase
        { 240, 10, 0x8000, 0, 240, 245 }, // 180 degrees
        { 0, 3, 0x10000, 0x8000, 1, 4 }, // 1.5 floors to 1
        { 0, 3, 0x10000, -0x8000, -2, 1 }, // -1.5 floors to -2: arithmetic shift
        { 0, 100000, 0x20000, 0, 0, 3392 }, // the product wraps in 32 bits
        { 2147483000, 1000, 0x30000, 0, 2147483000, -2147481296 }, // so does the sum
    };
    for (const auto& c : cases) {
        CallInfo info {};
        info.currentTime = c.currentTime;
        info.timeStep = c.timeStep;
        info.shutterAngle = c.angle;
        info.shutterPhase = c.phase;
        const int32_t open = ShutterOpenTime(info);
        EXPECT_EQ(open, c.open) << c.currentTime << " " << c.phase;
        EXPECT_EQ(ShutterCloseTime(info, open), c.close) << c.timeStep << " " << c.angle;
    }
}

} // namespace ornavel::test
