// What an input is, decided in one place for every command that opens one
// (render, info, preview, farm): from its name, whether it exists, and its
// first bytes, in this order. A sequence is a name with a frame number place
// (FileNaming.h) that is no file; a movie by its extension (and signature,
// where the extension is shared with images); an animated GIF or PNG; a file
// the image library reads; else whatever ffmpeg opens, or one image.
#pragma once

#include <optional>
#include <string>

namespace ornavel::cli {

enum class InputKind {
    TestPattern, // no input named: the built-in test pattern
    Sequence, // a numbered image sequence
    Movie, // a movie, decoded by ffmpeg
    Animation, // an animated GIF or PNG, a movie to ffmpeg
    // One image. Also a name the readers must never open (a folder, a pipe,
    // a device) or a missing file: the image reader says what it is.
    Still,
    // A file neither reader claims by its content: a movie when ffmpeg opens
    // it, else one image when its extension is an image's.
    MovieOrStill,
    // "-" when standard input is a pipe: a movie read once, in order.
    Piped,
};

// The name a child process can open standard input's file by, when it is a
// regular file, which can be indexed and sought like any other: its own
// path where that still names it, else this process's /proc entry for it.
// None for a pipe, a socket or a device. InputError when standard input is
// a terminal or closed, which holds no movie.
std::optional<std::string> StandardInputFile();

// The kind of the input at path (empty: the test pattern; "-": standard
// input, as the file it is or Piped). May look into the
// file and load the image object. InputError for a name with two frame
// number places, or a file whose structure is unsound.
InputKind ClassifyInput(const std::string& path);

} // namespace ornavel::cli
