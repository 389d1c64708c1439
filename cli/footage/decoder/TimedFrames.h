// ornavel-decode's timed frames: raw frames from the renderer, each with its
// own timestamp, written as a NUT stream of raw video that an encoding ffmpeg
// reads with those times. Raw video on a pipe carries no times, so a movie of
// a variable-rate input goes through this step to keep each frame's own.
// Standard input holds one frame after another as
//   FRAME PTS DURATION BYTES\n   and BYTES of samples
// in ticks of the time base given; standard output the NUT stream.
#pragma once

#include <cstdint>
#include <string>

namespace ornavel::decode {

struct TimedFormat {
    int64_t width = 0;
    int64_t height = 0;
    std::string pixelFormat; // libav's name: yuv420p, rgba, rgba64le, ...
    int64_t timeBaseNum = 1;
    int64_t timeBaseDen = 1;
};

// Copies the frames from standard input to standard output until the input
// ends. 0, or throws DecodeError (a frame of another size than the format's,
// timestamps that do not increase, a cut-short frame, a closed output).
int WriteTimedFrames(const TimedFormat& format);

} // namespace ornavel::decode
