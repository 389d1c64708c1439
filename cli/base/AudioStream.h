// One audio stream of a movie input: what the input's probe finds and what
// the movie writer carries over into the output.
#pragma once

#include <cstdint>
#include <string>

namespace ornavel::cli {

struct AudioStream {
    int32_t index = 0; // ffmpeg's stream index in the input file
    std::string codec; // ffmpeg's codec name: "aac", "opus", "pcm_s16le", ...
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

} // namespace ornavel::cli
