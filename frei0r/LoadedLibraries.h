// The shared objects around the filter: the effect module it drives, which
// object holds a given code address (the filter itself, or the host library
// that called it), and what that caller hands over.
//
// The filter holds no effect code of its own: it loads VQOrnavel.so, the very
// module the renderer loads, from beside itself, or else from the folder
// above it, which is where the build puts it (bin/VQOrnavel.so and
// bin/frei0r/vq_ornavel.so), or else from the installed library folder beside
// its own (lib/frei0r-1/vq_ornavel.so and lib/ornavel/VQOrnavel.so).
//
// frei0r frames have no row pitch: rows are packed. ffmpeg's frei0r filter
// nevertheless hands over its own frame buffers, whose rows it pads to a
// multiple of 64 bytes, without telling the filter. At a width whose rows are
// not a multiple of 64 bytes (16 pixels) every row after the first would be
// read from and written to the wrong place, so the filter refuses such a
// width when ffmpeg is the caller, rather than render a garbled frame.
// Other hosts (MLT) hand over packed rows at every width.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ornavel::frei0r {

inline constexpr const char* kEffectModuleFile = "VQOrnavel.so";
inline constexpr const char* kInstalledModuleFolder = "ornavel";

// The module for a filter at filterPath (looked for beside the path, and
// beside the file it leads to when it is a link); std::runtime_error naming
// every place looked in when none holds it.
std::filesystem::path FindEffectModule(const std::filesystem::path& filterPath);

// The file the dynamic loader opened for the object that holds address, as
// it was named when loaded; empty when the address lies in no loaded object.
std::filesystem::path LibraryContaining(const void* address);

// Whether the library that called the filter is ffmpeg's filter library.
bool IsFfmpegFilterLibrary(const std::filesystem::path& caller);

// The message to show when a caller cannot hand over frames of this width
// correctly; none when it can.
std::optional<std::string> PaddedRowsRefusal(const std::filesystem::path& caller, unsigned width);

} // namespace ornavel::frei0r
