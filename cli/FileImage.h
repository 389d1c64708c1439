// An image as a file holds it: straight (unassociated) red, green, blue and
// alpha, interleaved, rows from the top, at the file's sample depth.
#pragma once

#include "RenderOptions.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace ornavel::cli {

struct FileImage {
    int32_t width = 0;
    int32_t height = 0;
    // 8-bit samples 0..255, 16-bit 0..65535, float nominally 0..1.
    std::variant<std::vector<uint8_t>, std::vector<uint16_t>, std::vector<float>> samples;

    Depth depth() const;
};

// width x height x 4 zero samples of the depth.
FileImage MakeFileImage(int32_t width, int32_t height, Depth depth);

} // namespace ornavel::cli
