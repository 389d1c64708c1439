#include "render/ShutterTimes.h"

#include "render/WrappingInt32.h"

namespace ornavel {

namespace {

    // A 16.16 fraction of the time step, floored to whole time units.
    int32_t ShareOfStep(int32_t timeStep, HostFixed fraction)
    {
        return WrappingMultiply(timeStep, fraction) >> 16;
    }

} // namespace

int32_t ShutterOpenTime(const CallInfo& callInfo)
{
    if (callInfo.shutterAngle == 0)
        return callInfo.currentTime;
    return WrappingAdd(callInfo.currentTime, ShareOfStep(callInfo.timeStep, callInfo.shutterPhase));
}

int32_t ShutterCloseTime(const CallInfo& callInfo, int32_t shutterOpen)
{
    return WrappingAdd(shutterOpen, ShareOfStep(callInfo.timeStep, callInfo.shutterAngle));
}

} // namespace ornavel
