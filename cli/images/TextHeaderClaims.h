// The data picture files with text headers claim (PNM, FITS, Radiance HDR),
// held against what they hold, as ImageDataClaims does for the others.
#pragma once

#include "ImageFileBytes.h"

#include <string>

namespace ornavel::cli {

// A PBM, PGM, PPM or PFM file; kind is the character after its "P".
void CheckPnm(const FileBytes& file, char kind, const std::string& path);

// A FITS file: its first unit's picture and every image extension's.
void CheckFits(const FileBytes& file, const std::string& path);

// A Radiance HDR file: its scanlines as they are or run-length packed.
void CheckRadiance(const FileBytes& file, const std::string& path);

} // namespace ornavel::cli
