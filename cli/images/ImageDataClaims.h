// The data a picture file's header claims, held against what the file
// holds. Told a size of 20000 x 20000, the image library's readers of these
// formats (and the renderer, for the picture they would read into) allocate
// the whole picture before they find the file ends a few bytes later, or
// read the file cut short as whole from filler; a file too small for what
// its header claims is refused here, from the header alone.
#pragma once

#include "ImageFileBytes.h"

#include <string>

namespace ornavel::cli {

// InputError "cannot read the input image "<path>": it is cut short: its
// <format> header gives WxH pixels, [at least] N bytes of [packed] data, and
// the file holds M after its headers" for a BMP, Targa (told by its name),
// PNM (PBM, PGM, PPM, PFM), PSD or PSB, SGI, FITS, Radiance HDR, Cineon,
// Softimage PIC or DDS file whose data is smaller than the least its
// picture could be stored in: exactly its rows for data stored as it is,
// the format's best packing for run-length or deflated data, one character
// a value for text. Files of other formats, run-length forms that can end a
// picture early (BMP's), and headers the readers refuse themselves are left
// to the reader.
void RequireClaimedData(const FileBytes& file, const std::string& path);

} // namespace ornavel::cli
