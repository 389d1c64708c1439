// Everything `ornavel render` was asked to do, read and checked.
#pragma once

#include "VideoCodecs.h"
#include "minihost/MiniHost.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ornavel::cli {

using minihost::Depth;

struct RenderOptions {
    std::string inputPath; // empty: the built-in test pattern
    std::string layer; // the input's layer to read; empty: channels without one
    std::string outputPath; // "-": a movie on standard output, in the container of format
    // --format: the container of a movie written to standard output ("mkv",
    // "nut", "mp4", ...); empty: none named.
    std::string format;

    // The five effect parameters; unset ones take the module's defaults
    // ("Center" the middle of the input).
    minihost::EffectParams params;

    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    // Which of these the user gave; the others come from a movie or
    // sequence input (ApplySourceDefaults).
    bool framesGiven = false; // --frame or --frames
    bool frameOption = false; // --frame N, one frame reached by a seek
    bool fpsGiven = false;
    bool pixelAspectGiven = false;
    std::optional<Depth> depth; // none: the input's own depth
    // Frame rate, shutter, downsampling, pixel aspect, protocol, region of
    // interest and threads, as the host takes them.
    minihost::RenderSettings settings;
    std::string pluginPath; // empty: the module beside the executable
    bool quiet = false;
    // A descriptor that gets "DONE TOTAL" lines as frames are written, for a
    // program that runs the render and shows its progress; -1 for none.
    int32_t progressFd = -1;
    // An interlaced movie input is deinterlaced as it is decoded.
    bool deinterlace = false;
    // The movie input's index saved beside a farm job (--input-index), read
    // rather than made again when it matches the movie; empty: none.
    std::string inputIndex;

    // Movies: the video codec and its quality, and whether the input's
    // audio goes along.
    EncoderChoice encoder;
    bool audio = true;
};

} // namespace ornavel::cli
