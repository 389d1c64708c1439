// The two commands of the host's smart-render protocol. The effect may sample
// anywhere in its input, so it always asks for the whole layer: a one-pixel
// probe learns the layer's maximum result rectangle, and a second check-out
// (identifier 0) asks for exactly that rectangle. Smart render then checks out
// those pixels and the output and renders. Nothing is carried from one
// command to the other; the host keeps check-out 0 between them.
#pragma once

#include "host/HostInterface.h"
#include "render/RenderContext.h"

namespace ornavel {

inline constexpr int32_t kProbeCheckoutId = 9999;
inline constexpr int32_t kInputCheckoutId = 0;

// Reports the whole layer as the maximum result rectangle and the host's
// request, clamped into it, as the result rectangle. A refused check-out is
// returned as is, with the output rectangles untouched.
HostError SmartPreRender(RenderContext& context, SmartPreRenderExtra& extra);

// Checks out the input pixels and the output world and renders. An empty
// request clears the output; missing or empty worlds end the command with 0.
HostError SmartRender(RenderContext& context, SmartRenderExtra& extra);

} // namespace ornavel
