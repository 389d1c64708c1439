// What ffprobe tells about a movie: the SourceInfo of its first video stream
// and what decoding it needs (the stream, a decoder, the conversion to RGB,
// where each frame lies in time).
#pragma once

#include "FrameSource.h"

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
    // The presentation time of every frame in seconds on the clock of
    // ffmpeg's input seek (0 at the start of the file); empty when the stream
    // has no timestamps, and then frames are found by decoding from the
    // start.
    std::vector<double> frameSeconds;
    // The container has no index and ffmpeg's seek in it lands on any
    // packet, not only on a keyframe (MPEG-TS), so a seek must start well
    // before a keyframe. keyframes: the frames that are keyframes, in
    // increasing order (known only for such containers).
    bool seeksToAnyPacket = false;
    std::vector<int32_t> keyframes;
};

// A movie probed in two steps, so that decoding can start before the second
// ends: its streams (size, pixel format, colour, audio), then the packets of
// its video stream (frame count, rate, frame times).
class MovieProbe {
public:
    // Starts both probes and waits for the streams. InputError when ffprobe
    // cannot open path or it has no video stream.
    explicit MovieProbe(const std::string& path);
    ~MovieProbe();
    MovieProbe(const MovieProbe&) = delete;
    MovieProbe& operator=(const MovieProbe&) = delete;

    // The layout as far as the streams tell it: all but info.frameCount,
    // the rate, info.startSeconds and frameSeconds.
    const MovieLayout& streams() const { return layout_; }

    // Waits for the packets and returns the whole layout; once only.
    // InputError when the video stream holds no frames.
    MovieLayout Finish();

private:
    struct Packets;
    std::unique_ptr<Packets> packets_;
    MovieLayout layout_;
};

} // namespace ornavel::cli
