// The data PNG, ICO and TIFF files claim, held against what they hold:
// their readers allocate the whole picture their header gives, and the
// TIFF reader renders a file whose strips are cut short from filler.
#pragma once

#include "ImageFileBytes.h"

#include <string>

namespace ornavel::cli {

// A PNG whose image data chunks hold fewer bytes than its rows deflate to
// at best (one byte for 1032).
void CheckPng(const FileBytes& file, const std::string& path);

// The PNG pictures of an ICO or CUR file, each as CheckPng checks one.
void CheckIco(const FileBytes& file, const std::string& path);

// A TIFF (or BigTIFF) whose first picture's strips or tiles hold fewer
// bytes than its samples take stored as they are, or packed at their
// compression's best (PackBits, LZW, deflate); other compressions and
// subsampled YCbCr are left to the reader.
void CheckTiff(const FileBytes& file, const std::string& path);

} // namespace ornavel::cli
