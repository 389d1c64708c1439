// Reading the effect's parameters at a time through the host's check-out.
// Every record is checked out into a record of the reader's own, its value
// copied and the record released at once. A check-out the host refuses ends
// the render with the host's code (thrown) instead of rendering from a record
// the host left undefined; a record that was checked out is always released.
#pragma once

#include "host/HostInterface.h"

namespace ornavel {

// A 16.16 word as a double.
constexpr double FixedToDouble(int32_t fixed) { return static_cast<double>(fixed) * 0.0000152587890625; }

// The value part of parameter index at time.
ParamValue CheckoutParameter(
    const CallInfo& callInfo, int32_t index, int32_t time, int32_t timeStep, int32_t timeScale);

// The first 32-bit word of the value part of parameter index at time, as 16.16.
double ReadFixedParameter(
    const CallInfo& callInfo, int32_t index, int32_t time, int32_t timeStep, int32_t timeScale);

// The values that move with time, as read: "Center" in input pixels, "Size"
// in per cent, "Rotation" in degrees.
struct ShutterValues {
    double cx;
    double cy;
    double size;
    double angle;
};

struct FrameParameters {
    bool floating; // "Floating Center", at shutter open
    int32_t style; // "Mirroring" 1..9 as the host gave it, at shutter open
    ShutterValues open; // at the shutter-open time
    ShutterValues close; // at the shutter-close time
};

// Reads at shutterOpen, in this order, "Floating Center", "Mirroring",
// "Center", "Size" and "Rotation", then at shutterClose "Center", "Size" and
// "Rotation".
FrameParameters ReadFrameParameters(const CallInfo& callInfo, int32_t shutterOpen, int32_t shutterClose);

} // namespace ornavel
