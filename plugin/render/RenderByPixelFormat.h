// Picks the frame setup that matches the output world's pixel format.
#pragma once

#include "render/RenderContext.h"

namespace ornavel {

// Renders through the float, 16-bit or 8-bit frame setup and returns its
// result; any other format, the undetermined one included, returns 516
// before a parameter is read.
HostError RenderByPixelFormat(RenderContext& context);

} // namespace ornavel
