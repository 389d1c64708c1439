// The image library (OpenImageIO and the couple of hundred shared libraries
// behind it) is reached through a shared object of our own, OrnavelImages.so,
// loaded the first time a command reads, writes or looks at an image file.
// Commands that never do (--version, --help, movie to movie, movie to PNG
// frames, the test pattern) start without mapping any of it.
//
// The object exports one C function that returns a table of calls. No call
// lets an exception out of the object: each reports how it ended, classified
// as every failure of the renderer is (ClassifyFailure), and the renderer's
// side throws that again as its own error (ThrowIfFailed).
#pragma once

#include "CliError.h"
#include "FileImage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ornavel::cli {

inline constexpr const char* kImageLibraryFile = "OrnavelImages.so";
inline constexpr const char* kImageLibraryEntry = "ornavel_image_library";
// Raised with every change of the table or of the records it passes, so that
// a stale object beside a newer renderer is refused rather than called.
inline constexpr uint32_t kImageLibraryVersion = 3;

// How a call into the object ended: FailureKind::None, or the failure as the
// renderer classifies every failure (CliError.h), with its message.
using ImageCallResult = Failure;

// The size and depth of a world being written, and the CIE x and y of its
// red, green, blue and white where they are named, which an EXR file keeps
// (its chromaticities attribute); other formats are written without them.
struct WorldShape {
    int32_t width = 0;
    int32_t height = 0;
    Depth depth = Depth::Bits8;
    std::optional<std::array<float, 8>> chromaticities = std::nullopt;
};

// The rows firstRow .. firstRow + rows - 1 of the world being written, as
// file samples of fileDepth: the renderer's own world conversion, so that the
// object writes band by band without a copy of the whole world.
using WorldBands = std::function<FileImage(Depth fileDepth, int32_t firstRow, int32_t rows)>;

// InputError when bytes (for the picture named by what, of the size given)
// are more than the memory here.
using MemoryCheck = void (*)(const std::string& what, const std::string& size, double bytes);

struct ImageLibraryTable {
    uint32_t version; // kImageLibraryVersion of the object
    // Reads the picture at path (its channels of layer; empty: those without
    // a layer), turned upright.
    ImageCallResult (*readImage)(
        const std::string& path, const std::string& layer, MemoryCheck requireMemory, FileImage& image);
    // Writes the world into temporaryPath in the format of finalPath's
    // extension; errors name finalPath. The caller commits the file.
    ImageCallResult (*writeImage)(const std::string& temporaryPath, const std::string& finalPath,
        const WorldShape& world, const WorldBands& bands);
    // The bytes writeImage would write for a file named formatName.
    ImageCallResult (*encodeImage)(
        const std::string& formatName, const WorldShape& world, const WorldBands& bands, std::string& bytes);
    // The world's colour as an 8-bit JPEG of the quality given.
    ImageCallResult (*encodeJpeg)(
        const WorldShape& world, const WorldBands& bands, int quality, std::string& bytes);
    // Whether the library would read the file as an image (its movie reader
    // aside), and whether it has an image reader for the name's extension.
    ImageCallResult (*readsAsImage)(const std::string& path, bool& image);
    ImageCallResult (*hasImageExtension)(const std::string& path, bool& known);
};

// The object's table, loaded on first use (from any thread). InputError, one
// line naming the object, when it is missing, cannot be loaded or is of
// another version.
const ImageLibraryTable& ImageLibrary();

// For programs that link the image code themselves (the fuzz target): their
// table is used and nothing is loaded. Call before the first image file.
void UseImageLibrary(const ImageLibraryTable& table);

// What a call reported is thrown again by ThrowIfFailed (CliError.h).

} // namespace ornavel::cli

// The image object's one export.
extern "C" const ornavel::cli::ImageLibraryTable* ornavel_image_library();
