// The video codecs a movie can be encoded with, the containers that hold
// each, and what ffmpeg is told for each: encoder, pixel format at each
// render depth, quality settings, colour tags, and what becomes of the
// input's audio in each container.
#pragma once

#include "OutputColour.h"
#include "minihost/MiniHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ornavel::cli {

enum class VideoCodec { H264, Hevc, ProRes, Ffv1, Vp9, Av1 };

// The containers movie files are written in, the separator between each
// two: "mp4, mov, ...".
std::string MovieContainerList(std::string_view separator);
// Those of them written to files that keep each frame's own time, ".mkv,
// .webm, ..." with the separator given.
std::string FrameTimesContainerList(std::string_view separator);
// The containers a movie can be written in on a pipe (--format): those
// whose muxer never goes back, nut among them.
std::string StreamContainerList(std::string_view separator);
bool WritesToPipe(const std::string& container);

// The names --video-codec takes, in the order --help lists them.
std::string_view VideoCodecName(VideoCodec codec);

// "h264", "hevc", ... (case ignored); InputError naming the option and the
// codecs there are.
VideoCodec ReadVideoCodec(std::string_view text, std::string_view option);

// One line per codec for --help: its name, what it writes, its containers.
std::string VideoCodecHelp();

// What the user asked of the encoder; unset: the codec's default.
struct EncoderChoice {
    std::optional<VideoCodec> codec; // none: the container's usual codec
    std::optional<int32_t> crf;
    std::string preset;
};

// Everything ffmpeg needs to know to encode the video stream.
struct VideoEncoding {
    VideoCodec codec;
    std::string muxer; // ffmpeg's name of the container format
    std::string container; // the output's container as its extension names it
    // The container keeps each frame's own time, so a variable-rate input
    // keeps its pace (MovieFormat::times); else frames lie at one rate.
    bool keepsFrameTimes = false;
    // Output arguments for the video stream: encoder, pixel format, quality,
    // colour conversion and tags.
    std::vector<std::string> arguments;
    bool keepsAlpha = false;
    int32_t bitsPerSample = 8;
    // Frames go to ffmpeg as 8-bit 4:2:0 YUV converted by the renderer
    // (YuvFrames.h), already the stored format; else as RGBA samples that
    // ffmpeg converts.
    bool yuv420Frames = false;
    // RGBA frames go as BGRA, the stored format (8-bit FFV1), which ffmpeg
    // then has nothing to convert.
    bool bgraFrames = false;
    // What the frames are converted to and tagged with (RGB codecs store
    // the primaries and transfer, and "gbr" at full range).
    MovieColour colour;
    // Chroma halved in both directions: an odd frame gets a black column or
    // row more.
    bool evenSize = false;
};

// The encoding of a movie in container (MovieContainerList's names, or
// StreamContainerList's with toPipe) from frames of the render depth,
// converted to and tagged with colour. toPipe: written on a pipe, which
// the muxer cannot go back in.
// InputError, before anything is rendered, for a codec the container cannot
// hold (naming the containers that can), a --crf or --preset the codec does
// not take or a value out of its range.
VideoEncoding ChooseVideoEncoding(const std::string& container, const EncoderChoice& choice,
    minihost::Depth depth, const MovieColour& colour = {}, bool toPipe = false);

// What a movie of this encoding loses of an input with more than 8 bits a
// sample when it holds 8, or was rendered at 8 bits (renderedAt8), and the
// codecs that keep more; for a note to the user.
std::string EightBitNote(const VideoEncoding& encoding, bool renderedAt8);

// What a movie of this encoding loses of a PQ or HLG input's mastering
// display and light levels (codecs other than H.264, HEVC and AV1 keep none), for
// a note to the user; empty when it keeps them or there are none.
std::string HdrMetadataNote(const VideoEncoding& encoding);

// The size a movie of this encoding has for a width x height render, and a
// note saying so when it is not the render's; empty when it is.
std::string EvenSizeNote(const VideoEncoding& encoding, int32_t width, int32_t height);

// What a movie of this encoding does with pixels less than opaque: it drops
// its alpha, and these encodings keep it; for a note to the user.
std::string AlphaDroppedNote(const VideoEncoding& encoding);

// What the output does with an input audio stream of this codec (ffmpeg's
// codec name): "copy" where the container takes it as it is, else the
// encoder for the container (AAC in mp4, mov, m4v and ts, Opus in webm, FLAC
// in mkv, 16-bit PCM in avi).
std::string AudioEncoderFor(const std::string& container, const std::string& inputCodec);

} // namespace ornavel::cli
