// The built-in input when no image is given: a colour test pattern whose
// parts are easy to tell apart in a kaleidoscope (colour bars, a hue and
// brightness field, a grid, a grey ramp, shapes and an asymmetric letter).
#pragma once

#include "FileImage.h"

namespace ornavel::cli {

inline constexpr int32_t kTestPatternWidth = 1920;
inline constexpr int32_t kTestPatternHeight = 1080;

// 8-bit, opaque; the same pixels on every machine.
FileImage MakeTestPattern(int32_t width = kTestPatternWidth, int32_t height = kTestPatternHeight);

} // namespace ornavel::cli
