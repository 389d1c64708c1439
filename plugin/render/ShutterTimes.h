// The shutter-open and shutter-close times of a frame, in host time units.
// The shutter angle and phase are 16.16 fractions of the time step; products
// wrap in 32 bits and the shifts are arithmetic (the floor of the product
// over 65536), as the host computes them.
#pragma once

#include "host/HostInterface.h"

namespace ornavel {

// The current time, moved by the shutter phase when the shutter is open.
int32_t ShutterOpenTime(const CallInfo& callInfo);

// The shutter-open time plus the shutter angle's share of the time step.
int32_t ShutterCloseTime(const CallInfo& callInfo, int32_t shutterOpen);

} // namespace ornavel
