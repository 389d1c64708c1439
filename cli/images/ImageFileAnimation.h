// Animations stored in image formats (animated GIF and PNG), told apart from
// single pictures by our own look at the file's first blocks, so that they
// go to ffmpeg as movies while a picture of one image stays a still.
#pragma once

#include <string>

namespace ornavel::cli {

// Whether the file is an animation in an image format, whatever its name:
// a GIF that holds a second image, or a PNG whose animation control chunk
// (acTL), before its first image data, announces more than one frame. The
// look reads the blocks in order and stops at the answer: at a GIF's second
// image descriptor (the first image's data is skipped by its block lengths,
// not decoded), at a PNG's first IDAT chunk. Any other file, one that cannot
// be opened, and one whose blocks end or break before the answer are no
// animation: the image reader then says what they hold or what is wrong.
bool IsAnimatedImage(const std::string& path);

// Whether a GIF or PNG file ends as its format's files do: with a GIF's
// trailer byte, with a PNG's IEND chunk. Only the last bytes are read. A file
// cut short lacks the end, as does one with bytes after it.
bool EndsWhole(const std::string& path);

} // namespace ornavel::cli
