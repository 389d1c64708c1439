// An image as a file holds it: straight (unassociated) red, green, blue and
// alpha, interleaved, rows from the top, at the file's sample depth.
#pragma once

#include "minihost/MiniHost.h"

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace ornavel::cli {

using minihost::Depth;

// A file's sample at a depth has the C type of the world's channel at that
// depth: 8-bit 0..255, 16-bit 0..65535 (the file's full range, wider than the
// world's 0..32768), float nominally 0..1.
template <typename Pixel> using FileSample = minihost::ChannelOf<Pixel>;

// A file's sample of full intensity: opaque alpha, white.
template <typename Sample>
inline constexpr Sample kFullFileSample
    = std::is_floating_point_v<Sample> ? Sample(1) : std::numeric_limits<Sample>::max();

// The samples of an image at any one depth, in the order of the depths.
template <typename... Pixels> using FileSampleVectors = std::variant<std::vector<FileSample<Pixels>>...>;

struct FileImage {
    int32_t width = 0;
    int32_t height = 0;
    minihost::OverEveryPixel<FileSampleVectors> samples;

    // Read from a file: the file's channels taken, e.g. "R, G, B, A",
    // whether one of them is alpha (else alpha is full), and the orientation
    // turned upright (1: as stored; 2 to 8 as in EXIF).
    std::string channelNames;
    bool alpha = false;
    // The layers --layer can name, in every part of the file: "diffuse" of
    // "diffuse.R"; empty when its colour channels have no layer.
    std::vector<std::string> layers;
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
