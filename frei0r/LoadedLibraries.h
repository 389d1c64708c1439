// The shared objects around the filter: which one holds a given code address
// (the filter itself, or the host library that called it), and what that
// caller hands over.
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

// The file the dynamic loader opened for the object that holds address, as
// it was named when loaded; empty when the address lies in no loaded object.
std::filesystem::path LibraryContaining(const void* address);

// Whether the library that called the filter is ffmpeg's filter library.
bool IsFfmpegFilterLibrary(const std::filesystem::path& caller);

// The message to show when a caller cannot hand over frames of this width
// correctly; none when it can.
std::optional<std::string> PaddedRowsRefusal(const std::filesystem::path& caller, unsigned width);

} // namespace ornavel::frei0r
