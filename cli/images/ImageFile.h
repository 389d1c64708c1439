// Image files through OpenImageIO, colour straight (unassociated) on both
// ways. The library is reached through the image object (ImageLibrary.h),
// loaded by the first of these calls that needs it: PNG output never does.
// What the library prints is filtered as LibraryChatter.h says; every call
// throws InputError, one line naming the object, when it cannot be loaded.
#pragma once

#include "ColourCodes.h"
#include "FileImage.h"
#include "PendingFile.h"

#include <string>
#include <string_view>

namespace ornavel::cli {

// How a picture is read.
struct ImageReadChoices {
    // The layer whose channels are read ("diffuse" for diffuse.R and so
    // on); empty: the channels without a layer.
    std::string layer;
};

// Any single image OpenImageIO reads, scanline or tiled, at its own depth:
// 8-bit and 16-bit samples as they are, every other sample type as float.
// Channels are taken by name (see ChooseChannels); grey becomes red, green
// and blue alike; an image without alpha gets full alpha. An EXIF
// orientation is applied, so the image comes upright. InputError, naming the
// file, when it is no regular file, cannot be read, has no usable colour
// channels or holds several frames or pages.
FileImage ReadImageFile(const std::string& path, const ImageReadChoices& choices = {});

// Writes the world into the pending file and commits it. The format is the
// one of the final name's extension; InputError for a name no writer takes
// or a format that writes no file. The file keeps the world's depth where
// its format can (8 or 16-bit PNG and TIFF, float EXR and TIFF); otherwise
// the nearest depth the format takes, converted by the world conversion
// rules. Formats without alpha get red, green and blue. Every byte is
// checked and synced before the file takes its name: on any failure (a full
// disk, say) the InputError names the file and the cause, and the previous
// file of that name stays as it was. A PNG file is tagged with colour (see
// EncodePng), an EXR file keeps its primaries' chromaticities; other formats
// are written untagged.
void WriteImageFile(PendingFile& file, const minihost::HostWorld& world, const ImageColour& colour = {});

// The bytes WriteImageFile writes for a file of this name (its format chosen
// by the name, e.g. "frame.png"), held in memory.
std::string EncodeImageFile(const std::string& formatName, const minihost::HostWorld& world);

// The world's colour as an 8-bit JPEG (quality 1 to 100) for display:
// converted by the world conversion rules, alpha dropped. A picture of a
// megapixel or more is encoded in strips on several threads and joined
// (JpegStrips.h): the same pixels, a restart marker between strips.
std::string EncodeDisplayJpeg(const minihost::HostWorld& world, int quality);

// Whether the image library names an image reader for the file, by its name
// and content (its movie reader does not count: movies go through ffmpeg).
// InputError for a file whose reader would not survive it.
bool ReadsAsImage(const std::string& path);

// Whether an image reader of the library takes the name's extension.
bool HasImageExtension(const std::string& path);

// The extensions the image library gives to its movie reader alone, whatever
// the file holds: for these names ReadsAsImage and HasImageExtension are
// false.
inline constexpr const char* kMovieExtensions[]
    = { "avi", "mov", "qt", "mp4", "m4a", "3gp", "3g2", "mj2", "m4v", "mpg" };

// Extensions the image library has no reader for, so that it looks at the
// content, and no image reader of it takes a file that holds the
// container's signature (an extension whose files come in two forms is
// listed once for each): Matroska and WebM (EBML), MXF (a partition pack),
// MPEG transport streams (a sync byte starting each of the first three
// packets, of 188 bytes, or of 192 with a 4-byte time code first), Flash
// video, Ogg, MPEG program streams (a pack header) and ASF (its header's
// GUID).
struct SignedMovieExtension {
    const char* extension;
    std::string_view signature;
    size_t at = 0; // where the signature starts
    // Packet streams: the signature starts the next two packets too, this
    // many bytes apart; 0: it stands once.
    size_t packet = 0;
};
inline constexpr std::string_view kEbml { "\x1A\x45\xDF\xA3", 4 };
inline constexpr std::string_view kProgramStream { "\x00\x00\x01\xBA", 4 };
inline constexpr std::string_view kAsf { "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C",
    16 };
inline constexpr SignedMovieExtension kSignedMovieExtensions[] = {
    { "mkv", kEbml },
    { "webm", kEbml },
    { "mxf", { "\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01", 13 } },
    { "ts", "\x47", 0, 188 },
    { "m2ts", "\x47", 4, 192 },
    { "mts", "\x47", 4, 192 },
    { "mts", "\x47", 0, 188 },
    { "m2t", "\x47", 0, 188 },
    { "flv", "FLV\x01" },
    { "ogv", "OggS" },
    { "mpeg", kProgramStream },
    { "vob", kProgramStream },
    { "wmv", kAsf },
    { "asf", kAsf },
};

// Whether the input is a movie of which ReadsAsImage and HasImageExtension
// are known to be false without asking the image library: a name in
// kMovieExtensions, or one in kSignedMovieExtensions whose file holds that
// signature where the table says (names in any case). Such a movie is
// opened without loading the library.
bool IsPlainMovie(const std::string& path);

} // namespace ornavel::cli
