// A frame's routine and sample context for the per-pixel benchmarks, made by
// the module's own frame setup (PlanFrame) from parameter values, for a
// classic render at full resolution with square pixels, with the stand-in
// host's bilinear sampler and utilities.
#pragma once

#include "host/HostInterface.h"
#include "render/FrameSetup.h"

namespace ornavel::bench {

struct RoutineSetup {
    int32_t style; // "Mirroring" 1..9
    bool floating;
    ShutterValues open;
    ShutterValues close; // the same as open for a still frame
    bool shutterOpen; // a half-open shutter; else closed, and the frame is still
};

// A CallInfo with the stand-in host's utilities: full resolution, square
// pixels, the input world's width as the layer width.
CallInfo RoutineCallInfo(const World& input);

// Fills plan as frame setup does for an output of the input's size.
template <typename Pixel>
void PlanRoutineFrame(FramePlan<Pixel>& plan, CallInfo& callInfo, World& input, const RoutineSetup& setup);

} // namespace ornavel::bench
