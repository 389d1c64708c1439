// The structure of picture files whose readers in the image library trust
// what the file says of itself: a DPX header's user data size, an IFF
// header's flags and its tiles' places and packed lengths. Told a wrong
// value, those readers write past their buffers or end the process, so
// these files are checked here, in our own code, before the library sees
// them.
#pragma once

#include <string>

namespace ornavel::cli {

// InputError, naming the file and what in it is wrong, for a DPX or IFF file
// (told by its first bytes, whatever its name) that its reader would not
// survive: a DPX whose user data runs past the end of the file; an IFF
// marked without colour or both black and coloured, with its corner not at
// (0,0), cut short, with a tile outside the picture, a tile whose pixels
// unpack to more or less than the tile, or tiles that leave pixels
// uncovered. Other files and files too short to tell are left to the reader.
void RequireSoundStructure(const std::string& path);

} // namespace ornavel::cli
