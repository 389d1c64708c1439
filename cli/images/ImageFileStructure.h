// The structure of picture files whose readers in the image library trust
// what the file says of itself: a DPX header's user data size, an IFF
// header's flags and its tiles' places and packed lengths, the size a GIF
// or JPEG 2000 file claims (their readers allocate the whole picture as
// soon as they are opened), the data length of a PNG, TIFF, DDS, BMP and
// the other formats of ImageDataClaims. Told a wrong value,
// those readers write past their buffers, end the process, allocate far
// more than the file could hold or read a file cut short as whole, so these
// files are checked here, in our own code, before the library sees them.
#pragma once

#include <string>

namespace ornavel::cli {

// InputError, naming the file and what in it is wrong, for a DPX or IFF file
// (told by its first bytes, whatever its name) that its reader would not
// survive: a DPX whose user data runs past the end of the file; an IFF
// marked without colour or both black and coloured, with its corner not at
// (0,0), cut short, with a tile outside the picture, a tile whose pixels
// unpack to more or less than the tile, or tiles that leave pixels
// uncovered; a GIF whose screen needs more memory than there is
// (RequireMemory's refusal) or more than its reader can count, or whose
// image has too few bytes of data to hold its pixels; a JPEG 2000 file
// (codestream or JP2) that needs more memory than there is; a file whose
// data is smaller than its header claims (RequireClaimedData); an AVIF
// file that claims more than its AV1 data is coded at
// (RequireAvifSizeAsCoded). Other files and files too short to tell are
// left to the reader.
void RequireSoundStructure(const std::string& path);

} // namespace ornavel::cli
