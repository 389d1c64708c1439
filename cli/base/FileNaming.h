// What a file name says by itself, before any file is looked at: a movie
// container by its extension (.mp4, .mov, .webm, .mkv, .m4v, .ts, .avi), or a place for the
// frame number ("%04d", "%d" or a run of '#') that makes it the name of an
// image sequence. Output names and inputs are read by these same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ornavel::cli {

// "mp4", "mov", "webm", "mkv", "m4v", "ts" or "avi" for a name with that
// extension (case ignored), the containers movies are written in; empty for
// any other.
std::string MovieContainerOf(const std::string& path);

// A name with one place for the frame number: prefix, the number padded with
// zeros to digits, suffix.
struct SequenceName {
    std::string prefix;
    std::string suffix;
    int digits = 0;
};

// The frame number place of the name's file name (never of a folder); none
// when it has none. InputError naming the file as `role` ("output", "input")
// for a name with two.
std::optional<SequenceName> FindFrameNumberPlace(const std::string& path, const char* role);

// The file name of one frame of a sequence.
std::string FramePath(const SequenceName& name, int32_t frame);

} // namespace ornavel::cli
