// The data a picture file's header claims, held against what the file
// holds. Told a size of 20000 x 20000, the image library's readers of these
// formats (and the renderer, for the picture they would read into) allocate
// the whole picture before they find the file ends a few bytes later, or
// read the file cut short as whole from filler; a file too small for what
// its header claims is refused here, from the header alone.
#pragma once

#include "ImageFileBytes.h"

#include <cstdint>
#include <string>

namespace ornavel::cli {

// InputError "cannot read the input image "<path>": it is cut short: its
// <format> header gives WxH pixels, [at least] N bytes of [packed] data, and
// the file holds M after its headers" for a BMP, Targa (told by its name),
// PNM (PBM, PGM, PPM, PFM), PSD or PSB, SGI, FITS, Radiance HDR, Cineon,
// Softimage PIC, DDS, PNG, ICO (its PNG pictures) or TIFF file whose data is
// smaller than the least its
// picture could be stored in: exactly its rows for data stored as it is,
// the format's best packing for run-length or deflated data, one character
// a value for text. Files of other formats, run-length forms that can end a
// picture early (BMP's), compression without a bound (JPEG, fax codes) and
// headers the readers refuse themselves are left to the reader.
void RequireClaimedData(const FileBytes& file, const std::string& path);

// How a picture's data is stored, which says how few bytes it can take.
enum class Stored {
    AsItIs, // exactly the bytes of its values
    Packed, // run-length or compressed: at least the format's best packing
    AsText, // values written out in digits
};

// What a header claims: a picture of width x height pixels whose data,
// from byte start of the file, takes at least least bytes. In double: a
// header's fields can multiply past what 64 bits count.
struct DataClaim {
    const char* format;
    uint64_t width;
    uint64_t height;
    uint64_t start;
    double least;
    Stored stored;
};

// The refusal above when the file holds fewer than claim.least bytes from
// claim.start ("after its headers").
void RequireData(const FileBytes& file, const std::string& path, const DataClaim& claim);

// The same when held, the bytes the file holds of the picture's data, are
// fewer; where says where they are ("in its strips").
void RequireHeldData(
    const std::string& path, const DataClaim& claim, uint64_t held, const std::string& where);

// The fewest bytes count values pack into when one run stands for at most
// longestRun values and takes runBytes bytes.
double LeastPacked(double count, double longestRun, double runBytes);

// Deflate writes at most 1032 bytes of output for each byte of input (a
// match of 258 bytes in two bits).
constexpr double kDeflateBestRatio = 1032.0;

} // namespace ornavel::cli
