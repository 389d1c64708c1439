// PNG files of rendered frames, compressed on every core. A 1080p frame
// takes a core about a tenth of a second to deflate, longer than the render
// itself; here its rows are cut into bands that are deflated side by side and
// joined into the one zlib stream the file holds, so a sequence writes at the
// speed of the render rather than of one compressor.
#pragma once

#include "ColourCodes.h"
#include "PendingFile.h"
#include "minihost/MiniHost.h"

#include <string>

namespace ornavel::cli {

// Whether the name is a PNG file's (".png" in any case), which WritePngFile
// writes.
bool IsPngName(const std::string& path);

// The world as the bytes of an RGBA PNG file: 8-bit samples from an 8-bit
// world, 16-bit from 16-bit and float ones, converted by the world conversion
// rules, so the file holds the samples the image library's writer would
// write. The rows are stored unfiltered at zlib's default level. A tagged
// colour is written as cICP, with mDCV and cLLi for the HDR metadata it
// holds; an untagged one writes no colour chunk. std::bad_alloc when memory
// runs out.
std::string EncodePng(const minihost::HostWorld& world, const ImageColour& colour = {});

// The same bytes into the pending file, which is then committed.
// InputError naming the file when it cannot be written.
void WritePngFile(PendingFile& file, const minihost::HostWorld& world, const ImageColour& colour = {});

} // namespace ornavel::cli
