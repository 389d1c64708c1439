// Image files read and written through OpenImageIO: the code inside the
// image object. Colour is straight (unassociated) on both ways. The checks
// that need no library (a regular file, a sound DPX or IFF structure) and the
// handling of what the library prints are the caller's.
#pragma once

#include "ImageLibrary.h"

#include <string>

namespace ornavel::cli::images {

// Any single image the library reads, scanline or tiled, at its own depth:
// 8-bit and 16-bit samples as they are, every other sample type as float.
// Channels are taken by name (see ChooseChannels) from layer; grey becomes
// red, green and blue alike; an image without alpha gets full alpha. An EXIF
// orientation is applied, so the image comes upright. InputError, naming the
// file, when it cannot be read, has no usable colour channels or holds
// several frames or pages; requireMemory refuses it before its pixels are
// allocated when they cannot fit.
FileImage ReadImage(const std::string& path, const std::string& layer, MemoryCheck requireMemory);

// Writes the world into temporaryPath in the format of finalPath's
// extension; InputError naming finalPath for a name no writer takes or a
// format that writes no file. The file keeps the world's depth where its
// format can (16-bit TIFF, float EXR and TIFF); otherwise the nearest depth
// the format takes. Formats without alpha get red, green and blue. Every
// byte is checked: writers that take a proxy write through one that checks
// each write, the files of the others are read back whole.
void WriteImage(const std::string& temporaryPath, const std::string& finalPath, const WorldShape& world,
    const WorldBands& bands);

// The bytes WriteImage writes for a file of this name, held in memory;
// std::runtime_error when the format cannot be written into memory.
std::string EncodeImage(const std::string& formatName, const WorldShape& world, const WorldBands& bands);

// The world's colour as an 8-bit JPEG of quality 1 to 100, alpha dropped.
std::string EncodeJpeg(const WorldShape& world, const WorldBands& bands, int quality);

// Whether the library names an image reader for the file (by its name and
// content), its movie reader not counted.
bool ReadsAsImage(const std::string& path);

// Whether an image reader of the library takes the name's extension.
bool HasImageExtension(const std::string& path);

} // namespace ornavel::cli::images
