// What ffprobe tells about a movie (the SourceInfo of its first video stream
// and what decoding it needs: the stream, a decoder, the conversion to RGB),
// and its index (footage/MovieIndex.h): which frames it holds and where each
// lies in time.
#pragma once

#include "FrameSource.h"
#include "MovieIndex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ornavel::cli {

struct MovieLayout {
    SourceInfo info;
    int32_t streamIndex = 0; // ffmpeg's index of the video stream
    // A decoder to ask for by name: VP8 and VP9 carry alpha in a side
    // channel only libvpx decodes. Empty: ffmpeg's choice.
    std::string decoder;
    // The scale filter that turns the stream into full-range RGB with the
    // matrix and range of info.colour.
    std::string toRgb;
    // The stream holds RGB, palette or grey samples (no YUV): they are
    // decoded at their own depth and reach a deeper world by the file rules,
    // as an image file's do (the scaler's widening of 8-bit RGB is not the
    // exact one).
    bool rgb = false;
    // The stream's own planar float RGB format (gbrpf32le or gbrapf32le),
    // which a float render decodes to as it is; empty for other streams.
    std::string floatFormat;
    // Every frame's timestamp and the keyframe to decode it from.
    MovieIndex index;
};

// A movie probed in two steps, so that decoding can start before the second
// ends: its streams (size, pixel format, colour, audio), then its index
// (frame count, rate, frame times).
class MovieProbe {
public:
    // Starts both probes and waits for the streams. InputError when ffprobe
    // cannot open path or it has no video stream. With savedIndex, a file
    // SaveMovieIndex wrote, the index is read from it when it was made of
    // this movie as it is now, rather than made again.
    explicit MovieProbe(const std::string& path, const std::string& savedIndex = {});
    ~MovieProbe();
    MovieProbe(const MovieProbe&) = delete;
    MovieProbe& operator=(const MovieProbe&) = delete;

    // The layout as far as the streams tell it: all but info.frameCount,
    // the rate, info.startSeconds, info.frameSeconds and the index.
    const MovieLayout& streams() const { return layout_; }

    // Waits for the index and returns the whole layout; once only.
    // InputError when the video stream holds no frames.
    MovieLayout Finish();

private:
    struct Packets;
    std::unique_ptr<Packets> packets_;
    MovieLayout layout_;
};

// A movie read from a pipe, which is read once: its layout from the
// description the decoder helper reading it gives (StreamDescription.h in
// footage/decoder/), in ffprobe's terms. Its frames are not counted
// (info.streamed) and have no times; the rate is the one the stream names.
// InputError when the description holds no video stream.
MovieLayout PipedMovieLayout(const std::string& description, const std::string& path);

} // namespace ornavel::cli
