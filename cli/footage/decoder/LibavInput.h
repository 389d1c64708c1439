// The video stream of a movie file opened with libavformat and libavcodec,
// for the decoder helper (ornavel-decode): its packets in file order, a seek
// to a keyframe packet, and the pictures its decoder presents, each with the
// timestamp a plain decode gives it (ffmpeg's best-effort one).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace ornavel::decode {

// A failure of the helper: its message goes to standard error, and the helper
// exits with status 1.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The AVIOContext of a movie read from standard input, with its buffer.
struct InputCloser {
    void operator()(AVIOContext* io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using PacketPointer = std::unique_ptr<AVPacket, PacketFreer>;
using FramePointer = std::unique_ptr<AVFrame, FrameFreer>;

// libav's message for an error code.
std::string ErrorText(int code);

// A keyframe packet as the index holds it, and whether a packet read after
// a seek is that packet, or lies past it (the seek missed it). The byte
// position tells where the file has one, the timestamps otherwise.
struct KeyPacket {
    int64_t pos = -1;
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
};
bool IsKeyPacket(const AVPacket* packet, const KeyPacket& key);
bool PastKeyPacket(const AVPacket* packet, const KeyPacket& key);

class LibavInput {
public:
    // Opens path and the stream of that index; the decoder by name when one
    // is given (libvpx for VP8/VP9 with alpha), libav's own otherwise. Path
    // "-" is standard input, read once in order; while it brings nothing,
    // "alive" is written on standard output every few seconds, so that the
    // renderer does not take a slow writer upstream for a hung helper.
    LibavInput(const std::string& path, int streamIndex, const std::string& decoderName);

    AVStream* Stream() const { return stream_; }

    // Decodes with the decoder of that name from now on.
    void UseDecoder(const std::string& name);
    AVFormatContext* Format() const { return format_.get(); }

    // The next packet of the stream in file order; false at the end of the
    // file (or where it cannot be read further, as a plain decode stops).
    bool ReadPacket(AVPacket* packet);
    // Whether the reading stopped at the end of the file, not at a packet
    // that could not be read.
    bool ReachedTheEnd() const { return readEnd_ == AVERROR_EOF; }

    // Opens the decoder afresh on one thread. Where it makes up part of a
    // damaged picture, what it makes on several threads depends on their
    // timing (ffmpeg's own decode of such a picture differs from run to
    // run); on one thread it does not.
    void DecodeOnOneThread();

    // Moves the demuxer to the keyframe packet at byte pos (its decoding
    // time, or its presentation time where it has none, as the fallback
    // where the container cannot seek by bytes) and starts a fresh decoder.
    // The caller checks where it landed.
    bool SeekTo(const KeyPacket& key);

    // Decodes the packets from where the demuxer stands and hands the
    // pictures to onPicture in the order the decoder presents them, until
    // onPicture returns false or the stream ends (the decoder is drained
    // there). onPacket, when given, sees every packet first and says what
    // becomes of it; Stop drains the decoder as the end of the stream does.
    enum class PacketChoice { Feed, Skip, Stop };
    void Decode(const std::function<bool(AVFrame*)>& onPicture,
        const std::function<PacketChoice(const AVPacket*)>& onPacket = {});

    // Decodes the stream's first picture and shows it to look (nothing when
    // the stream has none), then stands where it stood: ReadPacket gives
    // the packets that took again, to a fresh decoder. A pipe cannot go
    // back, and its first frame may hold what its description must say.
    void LookAtFirstPicture(const std::function<void(const AVFrame*)>& look);

private:
    void OpenDecoder();

    int64_t piped_ = 0; // the bytes read from standard input
    std::unique_ptr<AVIOContext, InputCloser> io_; // standard input; outlives format_
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    const AVCodec* decoder_ = nullptr;
    AVStream* stream_ = nullptr;
    int readEnd_ = 0;
    bool oneThread_ = false;
    std::deque<PacketPointer> replay_; // packets read once already, given again first
};

} // namespace ornavel::decode
