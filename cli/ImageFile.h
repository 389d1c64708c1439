// Image files through OpenImageIO, colour straight (unassociated) on both
// ways.
#pragma once

#include "FileImage.h"
#include "PendingFile.h"

#include <string>

namespace ornavel::cli {

// Any image OpenImageIO reads, at its own depth: 8-bit and 16-bit samples
// as they are, every other sample type as float. Grey becomes red, green
// and blue alike; an image without alpha gets full alpha. InputError when
// the file cannot be read.
FileImage ReadImageFile(const std::string& path);

// Writes the world into the pending file and commits it. The file keeps the
// world's depth where its format can (8 or 16-bit PNG and TIFF, float EXR
// and TIFF); otherwise the nearest depth the format takes, converted by the
// world conversion rules. Formats without alpha get red, green and blue.
void WriteImageFile(PendingFile& file, const minihost::HostWorld& world);

// The bytes WriteImageFile writes for a file of this name (its format chosen
// by the name, e.g. "frame.png"), held in memory.
std::string EncodeImageFile(const std::string& formatName, const minihost::HostWorld& world);

// The world's colour as an 8-bit JPEG (quality 1 to 100) for display:
// converted by the world conversion rules, alpha dropped.
std::string EncodeDisplayJpeg(const minihost::HostWorld& world, int quality);

} // namespace ornavel::cli
