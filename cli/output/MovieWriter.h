// Movies by piping raw frames into an ffmpeg child process. ffmpeg is
// started directly (no shell), writes into the pending file's temporary name,
// and the movie is renamed into place only after ffmpeg finished cleanly and
// ffprobe found every frame that was sent in it. An ffmpeg that stops taking
// frames or stops writing for the stall limit (ChildProcess.h) is stopped.
#pragma once

#include "AudioStream.h"
#include "PendingFile.h"
#include "SplicedBuffers.h"
#include "VideoCodecs.h"
#include "minihost/MiniHost.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ornavel::cli {

class ChildPipe;

// The input's audio under the rendered frames: seconds long from
// startSeconds into the input file.
struct AudioCut {
    std::string path;
    double startSeconds = 0.0;
    double seconds = 0.0;
    std::vector<AudioStream> streams; // none: a silent movie
};

// Each frame's own time in the movie, for a container that keeps it (a
// variable-rate input): ticks of num/den seconds from the first frame, one
// for each frame written, increasing, and the last frame's duration. No
// times: the frames follow one another at the movie's rate.
struct FrameTimes {
    int64_t num = 1;
    int64_t den = 1;
    std::vector<int64_t> pts;
    int64_t lastDuration = 1;
};

struct MovieFormat {
    VideoEncoding encoding;
    int32_t width;
    int32_t height;
    int32_t fpsNumerator;
    int32_t fpsDenominator;
    AudioCut audio;
    // The shape of an output pixel, width / height, as players are told it.
    int64_t aspectNumerator = 1;
    int64_t aspectDenominator = 1;
    // The timecode of the first frame ("01:00:04:10"); empty: none.
    std::string timecode;
    // "tff" or "bff": the frames are woven from two fields, shown top or
    // bottom first, and tagged so; empty: progressive.
    std::string fields;
    // The frames' own times; none: the rate's.
    FrameTimes times = {};
};

// The arguments ffmpeg is started with, program name first: raw frames on
// standard input (8-bit 4:2:0 YUV when the encoding takes it from the
// renderer, else RGBA, with 16-bit samples when it stores more than 8 bits),
// the audio cut from its file, the movie to outputPath (its standard output
// for "-") with its timecode and field order. With frame times the frames
// come as NUT with their times instead (written by ornavel-decode timed from
// the renderer's frames) and keep them in the movie.
std::vector<std::string> FfmpegArguments(const MovieFormat& format, const std::string& outputPath);

// ffmpeg's input arguments for the audio cut ("-ss", "-t", "-i" and its
// file); none for a silent movie.
std::vector<std::string> AudioInputArguments(const AudioCut& audio);
// The output arguments that map the cut's streams from ffmpeg's input of
// that index, each copied or encoded for the container, and drop what the
// seek took in before the cut; none for a silent movie.
std::vector<std::string> AudioOutputArguments(const MovieFormat& format, int input);

// ffprobe's arguments that count the packets of the first video stream of
// input, one a frame in each of our codecs, without decoding it. fromList:
// input is a concat list of one file, which ffprobe reads as that file.
std::vector<std::string> CountArguments(const std::string& input, bool fromList);

// The entry of an ffmpeg concat list that names path as it is: absolute,
// with the file protocol named (nothing in it read as another protocol), in
// single quotes with each quote in it escaped, and a line break. Empty for
// a name with a line break, which the list cannot hold (one entry a line),
// or when the current folder cannot be told.
std::string ListOf(const std::string& path);

class MovieWriter {
public:
    // Starts ffmpeg writing into file. InputError when it cannot be started.
    MovieWriter(PendingFile& file, const MovieFormat& format);
    // Starts ffmpeg writing the movie on the descriptor out (the renderer's
    // standard output, whose reader may be slow or go away), which the
    // container must never need to go back in. Nothing is renamed or
    // checked afterwards: what ffmpeg wrote is gone.
    MovieWriter(int out, const MovieFormat& format);
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;
    // Without Finish: stops ffmpeg and leaves nothing under the final name.
    ~MovieWriter();

    // InputError when ffmpeg has stopped taking frames or hangs.
    void WriteFrame(const minihost::HostWorld& world);

    // Closes the stream, waits for ffmpeg, checks the movie and commits the
    // file; InputError with ffmpeg's own message when it failed, or naming
    // what the movie lacks.
    void Finish();

    // The first frame sent (counted from 0) with pixels less than opaque,
    // when the encoding keeps no alpha: what the movie loses. None when it
    // keeps alpha or every frame so far was opaque.
    std::optional<int64_t> FirstFrameLosingAlpha() const { return firstLosingAlpha_; }

private:
    void Start(const std::vector<std::string>& args, int out);
    // Starts the encoder with settings in its environment, and for frames
    // with their own times the helper that times them before it; false with
    // error set when one cannot start.
    bool StartChildren(const std::vector<std::string>& args, int frames, int out,
        const std::vector<std::string>& settings, int& error);
    // The helper's end after the encoder's: "" when it ended well, else why.
    std::string TimerEnd(bool wait);
    // The next frame's time, before its samples, for the helper.
    void SendTime();
    void Stop();
    void Ended(); // ffmpeg has been waited for
    // What a failure is said of: the file's name, or standard output.
    std::string Destination() const;
    // Why ffmpeg ended: failed with its own words, or that the reader of
    // standard output closed it.
    std::string WhyItEnded(int status, const std::string& failed) const;
    // Puts the bytes into the pipe, watching for a stalled ffmpeg; spliced
    // (the pipe holds the buffer's pages), so the buffer is kept unchanged
    // as SplicedBuffers.h says. copied: written, for bytes that do not stay.
    void Send(const uint8_t* bytes, size_t left, bool copied = false);
    [[noreturn]] void Fail(const std::string& what);
    // Whether ffmpeg moved on since last asked: the file grew, or on
    // standard output ffmpeg wrote more or waits for the reader.
    bool FileGrew();
    void CheckFrameCount();

    PendingFile* file_ = nullptr; // none: standard output
    int out_ = -1; // standard output's descriptor
    uint64_t seenWritten_ = 0; // what ffmpeg had written, on standard output
    MovieFormat format_;
    bool sixteenBit_;
    pid_t child_ = -1;
    pid_t timer_ = -1; // ornavel-decode timed, between the renderer and ffmpeg
    int pipe_ = -1;
    std::FILE* log_ = nullptr;
    int64_t framesSent_ = 0;
    std::optional<int64_t> firstLosingAlpha_;
    off_t seenSize_ = 0;
    // Converted frames and bands, kept from frame to frame until the pipe
    // holds none of their pages.
    SplicedBuffers<std::vector<uint8_t>> yuvFrames_;
    SplicedBuffers<std::vector<uint8_t>> bands_;
    uint64_t sent_ = 0; // bytes put into the pipe
    uint64_t capacity_ = 0; // the pipe's, in bytes
    bool splicing_ = true; // until the kernel refuses vmsplice
    // ffprobe waiting for the finished movie's name, to count its frames.
    std::unique_ptr<ChildPipe> check_;
};

} // namespace ornavel::cli
