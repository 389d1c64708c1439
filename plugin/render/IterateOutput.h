// One pass of the host's iterate suite. The iterate suite is held in a cache
// of this call's own, so it is released before the call returns, whichever
// way it leaves.
#pragma once

#include "host/HostInterface.h"
#include "host/PixelTraits.h"

namespace ornavel {

// Calls the depth's iterate function with these arguments unchanged and
// returns its result. Throws 516 when the host has no such suite.
template <typename Pixel>
HostError IterateOutput(CallInfo& callInfo, int32_t progressBase, int32_t progressFinal, World* source,
    const HostRect* area, void* refcon, typename PixelTraits<Pixel>::PixelFunction routine,
    World* destination);

extern template HostError IterateOutput<Pixel8>(
    CallInfo&, int32_t, int32_t, World*, const HostRect*, void*, PixelFunction8, World*);
extern template HostError IterateOutput<Pixel16>(
    CallInfo&, int32_t, int32_t, World*, const HostRect*, void*, PixelFunction16, World*);
extern template HostError IterateOutput<PixelFloat>(
    CallInfo&, int32_t, int32_t, World*, const HostRect*, void*, PixelFunctionFloat, World*);

} // namespace ornavel
