// Frame setup: one render request becomes one pass of the host's iterate
// suite over the output world's extent, with the per-pixel routine and the
// sample context the frame needs.
#pragma once

#include "host/HostInterface.h"
#include "render/RenderContext.h"

namespace ornavel {

// Reads the parameters at the shutter-open and -close times, decides on
// motion blur, fills the sample context, acquires the depth's sampling suite
// into the context's cache (kept until the command ends) and returns the
// iterate call's result. The context's output and input worlds must be
// present, and a frame that blurs along straight paths needs the host's
// square root (516 otherwise).
template <typename Pixel> HostError RenderFrame(RenderContext& context);

extern template HostError RenderFrame<Pixel8>(RenderContext&);
extern template HostError RenderFrame<Pixel16>(RenderContext&);
extern template HostError RenderFrame<PixelFloat>(RenderContext&);

} // namespace ornavel
