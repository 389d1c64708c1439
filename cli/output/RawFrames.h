// Frames for the encoders ffmpeg converts, or takes as they are: rows of a
// world as packed samples, 8-bit RGBA or BGRA (FFV1 stores BGRA, so ffmpeg
// has nothing to convert) or 16-bit little-endian RGBA, by the world
// conversion rules (WorldConversion.h), on the encoder threads.
#pragma once

#include "minihost/MiniHost.h"

#include <cstdint>
#include <vector>

namespace ornavel::cli {

enum class RawSamples { Rgba8, Bgra8, Rgba16 };

// The pixel format ffmpeg names the samples by.
const char* RawFormatName(RawSamples samples);

// Rows first .. first + rows - 1 of world into bytes, resized to fit.
void WorldToRaw(const minihost::HostWorld& world, int32_t first, int32_t rows, RawSamples samples,
    std::vector<uint8_t>& bytes);

} // namespace ornavel::cli
