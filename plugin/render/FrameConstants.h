// The fields of a SampleContext that hold for the whole frame whatever the
// shutter time: the style, the wrap periods, the scales and what every
// sampling call passes back to the host.
#pragma once

#include "host/HostInterface.h"
#include "mapping/SampleContext.h"
#include "render/FrameGeometry.h"
#include "render/PixelScale.h"

namespace ornavel {

// style is the "Mirroring" value as read; input is the world the sampler reads.
template <typename Pixel>
void SetFrameConstants(SampleContext<Pixel>& sample, const CallInfo& callInfo, const PixelScale& scale,
    const FrameGeometry& geometry, int32_t style, World& input);

} // namespace ornavel
