// The output world's pixel format, asked of the host once per render command.
#pragma once

#include "render/RenderContext.h"

namespace ornavel {

// Returns the context's pixel format, asking the host's world suite the first
// time an output world is present. Without the world suite, bit 0 of the
// output world's flags chooses 16-bit over 8-bit; float is never guessed.
// Without an output world, or when the host leaves the format unwritten, the
// result is the sentinel "badf", and a later call asks again. Never throws.
int32_t DetectPixelFormat(RenderContext& context);

} // namespace ornavel
