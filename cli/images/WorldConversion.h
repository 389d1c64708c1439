// The exact conversions between file samples and world channels.
//
// Worlds hold 8-bit channels 0..255, 16-bit channels 0..32768 or floats.
// Files hold 8-bit samples 0..255, 16-bit samples 0..65535 or floats. Colour
// is straight (unassociated) on both sides, so every channel, alpha included,
// converts on its own. The integer rules are exact: a renderer on any machine
// produces the same files.
#pragma once

#include "FileImage.h"

#include <cstdint>

namespace ornavel::cli {

// File sample -> world channel.
uint8_t ToWorld8(uint8_t sample); // unchanged
uint8_t ToWorld8(uint16_t sample); // (v * 255 + 32767) / 65535
uint8_t ToWorld8(float sample); // clamped to [0, 1], * 255, rounded half up
uint16_t ToWorld16(uint8_t sample); // (v * 32768 + 127) / 255
uint16_t ToWorld16(uint16_t sample); // (v * 32768 + 32767) / 65535
uint16_t ToWorld16(float sample); // clamped to [0, 1], * 32768, rounded half up
float ToWorldFloat(uint8_t sample); // v / 255 in double, stored as float
float ToWorldFloat(uint16_t sample); // v / 65535 in double, stored as float
float ToWorldFloat(float sample); // unchanged

// World channel -> file sample. Where the file's depth is the world's, the
// conversion is the inverse of the one above; across depths it follows the
// same rules: a 16-bit world reaches an 8-bit file through its 16-bit file
// value, a float world is clamped, scaled and rounded half up, an integer
// world reaches a float file by division.
uint8_t ToFile8(uint8_t channel); // unchanged
uint8_t ToFile8(uint16_t channel); // ToWorld8(ToFile16(w))
uint8_t ToFile8(float channel); // clamped to [0, 1], * 255, rounded half up
uint16_t ToFile16(uint8_t channel); // v * 257, exact (v / 255 = v * 257 / 65535)
uint16_t ToFile16(uint16_t channel); // (w * 65535 + 16384) / 32768, w above 32768 taken as 32768
uint16_t ToFile16(float channel); // clamped to [0, 1], * 65535, rounded half up
float ToFileFloat(uint8_t channel); // w / 255
float ToFileFloat(uint16_t channel); // w / 32768
float ToFileFloat(float channel); // unchanged

// The conversions of whole images and bands run on every core when they are
// large; results are the same as one pixel at a time.

// The file's pixels as a world of the given depth, full alpha where the file
// has none (the reader already filled it).
minihost::HostWorld FileToWorld(const FileImage& image, Depth worldDepth);

// The same into a world the caller keeps: it is made anew only when its size
// or depth differ, so a sequence of frames allocates nothing.
// std::invalid_argument when the image's samples do not match its size.
void FileToWorld(const FileImage& image, Depth worldDepth, minihost::HostWorld& world);

// The world's pixels as file samples of the given depth.
FileImage WorldToFile(const minihost::HostWorld& world, Depth fileDepth);

// The same for the rows firstRow .. firstRow + rows - 1 (inside the world),
// as an image rows high: a writer can go band by band without a copy of the
// whole world.
FileImage WorldToFile(const minihost::HostWorld& world, Depth fileDepth, int32_t firstRow, int32_t rows);

// The same into an image the caller keeps, at the image's depth: remade
// only when its size differs. std::out_of_range for rows outside the world.
void WorldToFile(const minihost::HostWorld& world, int32_t firstRow, int32_t rows, FileImage& image);

} // namespace ornavel::cli
