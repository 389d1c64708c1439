// The size an AVIF file's container claims for its picture, held against
// the size its AV1 data is coded at. The library's reader allocates and
// copies out a picture of the container's size from the smaller one the
// decoder gives, reading past the decoder's buffer: a 600-byte file that
// claims 20000 x 20000 costs gigabytes and renders memory that is not its
// own, or ends the process.
#pragma once

#include "ImageFileBytes.h"

#include <string>

namespace ornavel::cli {

// InputError "cannot read the input image "<path>": its AVIF header gives
// WxH pixels, more than the w x h its AV1 data is coded at" for an
// ISO base media file whose brands name AVIF and whose primary picture's
// image size property exceeds the largest frame its AV1 sequence header
// allows. Other files, pictures made of tiles (a grid), and files whose
// boxes cannot be followed are left to the reader.
void RequireAvifSizeAsCoded(const FileBytes& file, const std::string& path);

} // namespace ornavel::cli
