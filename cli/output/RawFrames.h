// Frames for the encoders ffmpeg converts, or takes as they are: rows of a
// world as packed samples, 8-bit RGBA or BGRA (FFV1 stores BGRA, so ffmpeg
// has nothing to convert) or 16-bit little-endian RGBA, or as four planes of
// 16-bit little-endian samples, green, blue, red, alpha (ffmpeg converts
// those to 4:4:4 YUV fast), by the world conversion rules
// (WorldConversion.h), on the encoder threads.
#pragma once

#include "minihost/MiniHost.h"

#include <cstdint>
#include <vector>

namespace ornavel::cli {

enum class RawSamples { Rgba8, Bgra8, Rgba16, Gbra16Planes };

// The pixel format ffmpeg names the samples by.
const char* RawFormatName(RawSamples samples);

// Rows first .. first + rows - 1 of world into bytes, resized to fit; planes
// hold those rows alone, as a frame of their own.
void WorldToRaw(const minihost::HostWorld& world, int32_t first, int32_t rows, RawSamples samples,
    std::vector<uint8_t>& bytes);

} // namespace ornavel::cli
