// Movies by piping raw frames into an ffmpeg child process. ffmpeg is
// started directly (no shell), writes into the pending file's temporary name,
// and the movie is renamed into place only after ffmpeg finished cleanly.
#pragma once

#include "PendingFile.h"
#include "minihost/MiniHost.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ornavel::cli {

struct MovieFormat {
    std::string container; // "mp4" (H.264), "mov" (ProRes 4444, keeps alpha), "webm" (VP9, keeps alpha)
    int32_t width;
    int32_t height;
    int32_t fpsNumerator;
    int32_t fpsDenominator;
};

// The arguments ffmpeg is started with, program name first: raw frames on
// standard input, the movie to outputPath.
std::vector<std::string> FfmpegArguments(
    const MovieFormat& format, bool sixteenBit, const std::string& outputPath);

class MovieWriter {
public:
    // Starts ffmpeg. Frames of 8-bit worlds go to it as 8-bit samples, the
    // others as 16-bit samples. InputError when ffmpeg cannot be started.
    MovieWriter(PendingFile& file, const MovieFormat& format, minihost::Depth depth);
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;
    // Without Finish: stops ffmpeg and leaves nothing under the final name.
    ~MovieWriter();

    // InputError when ffmpeg has stopped taking frames.
    void WriteFrame(const minihost::HostWorld& world);

    // Closes the stream, waits for ffmpeg and commits the file; InputError
    // with ffmpeg's own message when it failed.
    void Finish();

private:
    std::string FfmpegMessage();
    int WaitForChild();

    PendingFile& file_;
    MovieFormat format_;
    bool sixteenBit_;
    pid_t child_ = -1;
    int pipe_ = -1;
    std::FILE* log_ = nullptr;
};

} // namespace ornavel::cli
