// An image as a file holds it: straight (unassociated) red, green, blue and
// alpha, interleaved, rows from the top, at the file's sample depth.
#pragma once

#include "RenderOptions.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ornavel::cli {

struct FileImage {
    int32_t width = 0;
    int32_t height = 0;
    // 8-bit samples 0..255, 16-bit 0..65535, float nominally 0..1.
    std::variant<std::vector<uint8_t>, std::vector<uint16_t>, std::vector<float>> samples;

    // Read from a file: the file's channels taken, e.g. "R, G, B, A",
    // whether one of them is alpha (else alpha is full), and the orientation
    // turned upright (1: as stored; 2 to 8 as in EXIF).
    std::string channelNames;
    bool alpha = false;
    int orientation = 1;

    Depth depth() const;
};

// width x height x 4 zero samples of the depth.
FileImage MakeFileImage(int32_t width, int32_t height, Depth depth);

// The image as it is meant to be seen, when its rows and columns are
// stored in the EXIF orientation given (1 to 8; other values change
// nothing): mirrored, turned a half or a quarter turn, or both. A quarter
// turn swaps width and height.
void TurnUpright(FileImage& image, int orientation);

// What orientation 2 to 8 does to the stored image, in words.
const char* OrientationName(int orientation);

} // namespace ornavel::cli
