/*
 * Gathers the parameter values a frame needs at its two shutter times. Every read goes through
 * CheckoutParameter, which pairs the host's check-out with its release, so the other functions
 * handle only copied values. A refusal at any step leaves as an exception, and no partly filled
 * FrameParameters reaches the caller.
 */
#include "render/ReadParameters.h"

#include "entry/ThrowHostError.h"
#include "params/ParamIndex.h"

#include <cstring>

namespace ornavel {

ParamValue CheckoutParameter(
    const CallInfo& callInfo, int32_t index, int32_t time, int32_t timeStep, int32_t timeScale)
{
    const HostUtilities& utilities = Require(callInfo.utilities);
    // Both functions are checked before the first is called, so no record is checked out that
    // could not be released.
    if (utilities.checkoutParam == nullptr || utilities.releaseParam == nullptr)
        ThrowHostError();

    ParamRecord record {};
    const HostError error
        = utilities.checkoutParam(callInfo.effect, index, time, timeStep, timeScale, &record);
    // Thrown ahead of the release, which is only for records the host did check out.
    if (error != kHostErrNone)
        throw error;
    // Copied first, so that the record is not read after its release.
    const ParamValue value = record.value;
    utilities.releaseParam(callInfo.effect, &record);
    return value;
}

double ReadFixedParameter(
    const CallInfo& callInfo, int32_t index, int32_t time, int32_t timeStep, int32_t timeScale)
{
    // Every kind keeps its current value in the value part's first word.
    const ParamValue value = CheckoutParameter(callInfo, index, time, timeStep, timeScale);
    int32_t word = 0;
    // Copying the bytes avoids naming a member for the parameter's kind; a word of 98304 becomes
    // 1.5.
    std::memcpy(&word, &value, sizeof word);
    return FixedToDouble(word);
}

namespace {

    // "Center", "Size" and "Rotation" at one time, in that order.
    ShutterValues ReadShutterValues(const CallInfo& callInfo, int32_t time)
    {
        const int32_t step = callInfo.timeStep;
        const int32_t scale = callInfo.timeScale;
        ShutterValues values {};
        // A point carries two 16.16 words, so it is read whole; ReadFixedParameter would return
        // just one.
        const PointDef center = CheckoutParameter(callInfo, kParamCenter, time, step, scale).point;
        values.cx = FixedToDouble(center.xValue);
        values.cy = FixedToDouble(center.yValue);
        values.size = ReadFixedParameter(callInfo, kParamSize, time, step, scale);
        values.angle = ReadFixedParameter(callInfo, kParamRotation, time, step, scale);
        return values;
    }

} // namespace

FrameParameters ReadFrameParameters(const CallInfo& callInfo, int32_t shutterOpen, int32_t shutterClose)
{
    const int32_t step = callInfo.timeStep;
    const int32_t scale = callInfo.timeScale;
    FrameParameters parameters {};
    parameters.floating
        = CheckoutParameter(callInfo, kParamFloatingCenter, shutterOpen, step, scale).checkbox.value != 0;
    parameters.style = CheckoutParameter(callInfo, kParamMirroring, shutterOpen, step, scale).popup.value;
    parameters.open = ReadShutterValues(callInfo, shutterOpen);
    parameters.close = ReadShutterValues(callInfo, shutterClose);
    return parameters;
}

} // namespace ornavel
