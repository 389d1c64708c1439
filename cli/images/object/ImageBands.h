// Image files read and written a band of rows at a time, so that neither
// side holds a second copy of the whole picture beside the one it keeps.
#pragma once

#include "FileImage.h"
#include "ImageFileChannels.h"
#include "ImageLibrary.h"

#include <OpenImageIO/imageio.h>

#include <vector>

namespace ornavel::cli {

// The chosen channels of the opened image (header: its current subimage)
// spread to red, green, blue and alpha (fullAlpha where the file has none).
// Scanline files are read a band of rows at a time, tiled ones a row of
// tiles at a time. False when the reader fails; its error says why.
template <typename Sample>
bool ReadRgbaInBands(OIIO::ImageInput& input, const OIIO::ImageSpec& header, const ChannelChoice& channels,
    Sample fullAlpha, std::vector<Sample>& rgba);

// The world's pixels as samples of fileDepth (converted band by band by
// bands) into the opened output, without alpha when alpha is false. False
// when the writer fails; its error says why.
bool WriteWorldInBands(
    OIIO::ImageOutput& output, const WorldShape& world, const WorldBands& bands, Depth fileDepth, bool alpha);

} // namespace ornavel::cli
