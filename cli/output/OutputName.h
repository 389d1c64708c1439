// What an output name asks for: one image, an image sequence (a frame
// number place "%04d", "%d" or "#" in the file name) or a movie (.mp4, .mov,
// .webm, .mkv, .m4v, .ts, .avi).
#pragma once

#include <cstdint>
#include <string>

namespace ornavel::cli {

enum class OutputKind { Image, Sequence, Movie };

struct OutputName {
    OutputKind kind = OutputKind::Image;
    std::string path;
    // Sequence: the name is prefix, the frame number padded with zeros to
    // digits, suffix.
    std::string prefix;
    std::string suffix;
    int digits = 0;
    // Movie: the container as the extension names it ("mp4", "mov", "webm",
    // "mkv"); for standard output, as --format names it.
    std::string container;
    // "-": a movie written to standard output, whose container is named
    // apart (--format): no file, no temporary name, no lock.
    bool toStdout = false;
};

// InputError for a name with two frame number places. "-" is a movie on
// standard output with its container left empty.
OutputName ClassifyOutput(const std::string& path);

// The file name of one frame of a sequence.
std::string FramePath(const OutputName& name, int32_t frame);

} // namespace ornavel::cli
