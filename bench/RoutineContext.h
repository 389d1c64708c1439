// A SampleContext for a classic render at full resolution with square
// pixels, filled by the module's own frame-setup steps from parameter
// values, with the stand-in host's bilinear sampler and utilities.
#pragma once

#include "host/HostInterface.h"
#include "render/FrameSetup.h"

namespace ornavel::bench {

struct RoutineSetup {
    int32_t style; // "Mirroring" 1..9
    bool floating;
    ShutterValues open;
    ShutterValues close; // placed only for the blur routines
    bool blur;
};

// A CallInfo with the stand-in host's utilities: full resolution, square
// pixels, the input world's width as the layer width.
CallInfo RoutineCallInfo(const World& input);

// Without blur the context gets the per-frame cell-offset tables frame setup
// makes for the whole input, kept in tables.
template <typename Pixel>
SampleContext<Pixel> MakeSampleContext(
    const CallInfo& callInfo, World& input, const RoutineSetup& setup, CellOffsetTables& tables);

} // namespace ornavel::bench
