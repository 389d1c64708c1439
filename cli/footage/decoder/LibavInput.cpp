#include "LibavInput.h"

#include "Heartbeat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

namespace ornavel::decode {

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool IsKeyPacket(const AVPacket* packet, const KeyPacket& key)
{
    if (key.pos >= 0 && packet->pos >= 0)
        return packet->pos == key.pos;
    return packet->pts == key.pts && packet->dts == key.dts;
}

bool PastKeyPacket(const AVPacket* packet, const KeyPacket& key)
{
    if (key.pos >= 0 && packet->pos >= 0)
        return packet->pos > key.pos;
    return packet->dts != AV_NOPTS_VALUE && key.dts != AV_NOPTS_VALUE && packet->dts > key.dts;
}

namespace {
    // Reads standard input for libavformat, saying "alive" while it waits.
    // opaque: the count of bytes read so far (an int64_t).
    int ReadStandardInput(void* opaque, uint8_t* buffer, int size)
    {
        const auto beat = std::chrono::duration_cast<std::chrono::milliseconds>(BeatInterval());
        // Frames already converted go to the renderer before the wait, so
        // that a live source is rendered as it comes.
        pollfd waiting { 0, POLLIN, 0 };
        if (poll(&waiting, 1, 0) == 0)
            std::fflush(stdout);
        for (;;) {
            pollfd ready { 0, POLLIN, 0 };
            const int polled
                = poll(&ready, 1, int(std::max<std::chrono::milliseconds::rep>(beat.count(), 1)));
            if (polled == 0) {
                SayAlive();
                continue;
            }
            if (polled < 0 && errno != EINTR)
                return AVERROR(errno);
            if (polled < 0)
                continue;
            const ssize_t got = read(0, buffer, size_t(size));
            if (got > 0) {
                *static_cast<int64_t*>(opaque) += got;
                return int(got);
            }
            if (got == 0)
                return AVERROR_EOF;
            if (errno != EINTR && errno != EAGAIN)
                return AVERROR(errno);
        }
    }

    constexpr int kInputBufferSize = 1 << 16;
} // namespace

LibavInput::LibavInput(const std::string& path, int streamIndex, const std::string& decoderName)
{
    AVFormatContext* format = nullptr;
    if (path == "-") {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferSize));
        AVIOContext* io = buffer
            ? avio_alloc_context(buffer, kInputBufferSize, 0, &piped_, ReadStandardInput, nullptr, nullptr)
            : nullptr;
        if (!io) {
            av_free(buffer);
            throw DecodeError("out of memory");
        }
        io_.reset(io);
        format = avformat_alloc_context();
        if (!format)
            throw DecodeError("out of memory");
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    const std::string url = path == "-" ? "pipe:0" : "file:" + path;
    if (const int code = avformat_open_input(&format, url.c_str(), nullptr, nullptr); code < 0) {
        if (path != "-")
            throw DecodeError("cannot open the file: " + ErrorText(code));
        const std::string what = "; pipe a movie into it, as `ffmpeg -i IN -f nut -` writes one";
        throw DecodeError(piped_ == 0
                ? "it is empty" + what
                : "its start is no movie ffmpeg reads (" + ErrorText(code) + ")" + what);
    }
    format_.reset(format);
    if (const int code = avformat_find_stream_info(format, nullptr); code < 0)
        throw DecodeError("cannot read its streams: " + ErrorText(code));
    // -1: the first video stream that is not a cover picture.
    const bool anyVideo = streamIndex < 0;
    for (unsigned i = 0; streamIndex < 0 && i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            streamIndex = int(i);
    if (streamIndex < 0 || unsigned(streamIndex) >= format->nb_streams)
        throw DecodeError(anyVideo ? std::string("it has no video stream")
                                   : "it has no stream " + std::to_string(streamIndex));
    stream_ = format->streams[streamIndex];
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    decoder_ = decoderName.empty() ? avcodec_find_decoder(stream_->codecpar->codec_id)
                                   : avcodec_find_decoder_by_name(decoderName.c_str());
    if (!decoder_)
        throw DecodeError(
            "no decoder for its video stream" + (decoderName.empty() ? "" : " (" + decoderName + ")"));
    OpenDecoder();
    if (path != "-")
        return;
    // An MP4 or MOV whose index comes last has been read to its end to find
    // the index, and a pipe cannot go back to the samples: say so now, not
    // that the movie holds no frames. The packet read to see is given again.
    PacketPointer first(av_packet_alloc());
    if (!first)
        throw DecodeError("out of memory");
    if (ReadPacket(first.get()))
        replay_.push_back(std::move(first));
    else if (std::string(format->iformat->name).find("mp4") != std::string::npos)
        throw DecodeError(
            "its index comes after its samples (an MP4 or MOV not written for streaming), which "
            "a pipe cannot go back for; pipe it with `ffmpeg -i IN -c copy -f nut -`, or name "
            "its file with -i");
}

void LibavInput::UseDecoder(const std::string& name)
{
    decoder_ = avcodec_find_decoder_by_name(name.c_str());
    if (!decoder_)
        throw DecodeError("no decoder for its video stream (" + name + ")");
    OpenDecoder();
}

// As ffmpeg's own command opens a decoder: the stream's parameters and time
// base, and as many threads as the machine has.
void LibavInput::OpenDecoder()
{
    codec_.reset(avcodec_alloc_context3(decoder_));
    if (!codec_)
        throw DecodeError("out of memory");
    if (const int code = avcodec_parameters_to_context(codec_.get(), stream_->codecpar); code < 0)
        throw DecodeError("cannot set up its decoder: " + ErrorText(code));
    codec_->pkt_timebase = stream_->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", oneThread_ ? "1" : "auto", 0);
    const int code = avcodec_open2(codec_.get(), decoder_, &options);
    av_dict_free(&options);
    if (code < 0)
        throw DecodeError("cannot open its decoder: " + ErrorText(code));
}

void LibavInput::DecodeOnOneThread()
{
    oneThread_ = true;
    OpenDecoder();
}

bool LibavInput::ReadPacket(AVPacket* packet)
{
    if (!replay_.empty()) {
        av_packet_unref(packet);
        av_packet_move_ref(packet, replay_.front().get());
        replay_.pop_front();
        return true;
    }
    for (;;) {
        av_packet_unref(packet);
        const int code = av_read_frame(format_.get(), packet);
        if (code == AVERROR(EAGAIN))
            continue;
        if (code < 0) {
            readEnd_ = code;
            return false;
        }
        if (packet->stream_index == stream_->index)
            return true;
    }
}

bool LibavInput::SeekTo(const KeyPacket& key)
{
    // Streams without an index of their own (MPEG-TS, MPEG-PS) are sought
    // by the packet's byte position, which lands on the packet itself; the
    // others by its decoding time through their index, which lands on the
    // keyframe at or before it. Matroska gives its packets no decoding
    // time: its index (cues) is of presentation times, and a keyframe's is
    // where it lies in that index.
    const AVInputFormat* kind = format_->iformat;
    const bool byBytes
        = key.pos >= 0 && (kind->flags & AVFMT_TS_DISCONT) && !(kind->flags & AVFMT_NO_BYTE_SEEK);
    int code = -1;
    if (byBytes)
        code = av_seek_frame(format_.get(), -1, key.pos, AVSEEK_FLAG_BYTE);
    const int64_t time = key.dts != AV_NOPTS_VALUE ? key.dts : key.pts;
    if (code < 0 && time != AV_NOPTS_VALUE)
        code = av_seek_frame(format_.get(), stream_->index, time, AVSEEK_FLAG_BACKWARD);
    OpenDecoder();
    return code >= 0;
}

void LibavInput::Decode(const std::function<bool(AVFrame*)>& onPicture,
    const std::function<PacketChoice(const AVPacket*)>& onPacket)
{
    PacketPointer packet(av_packet_alloc());
    FramePointer frame(av_frame_alloc());
    if (!packet || !frame)
        throw DecodeError("out of memory");
    // Every picture the decoder has ready; false once onPicture wants no
    // more. A picture that fails to decode is not presented, and the ones
    // after it still are. One without a timestamp of its own (the last
    // picture of an MPEG-PS stream) takes the step before it, as ffmpeg's
    // own command gives it.
    int64_t last = AV_NOPTS_VALUE;
    int64_t step = 0;
    const auto receive = [&]() {
        for (int failures = 0; failures < 64;) {
            const int code = avcodec_receive_frame(codec_.get(), frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0) {
                ++failures;
                continue;
            }
            frame->pts = frame->best_effort_timestamp;
            if (frame->pts == AV_NOPTS_VALUE && last != AV_NOPTS_VALUE)
                frame->pts = last + std::max<int64_t>(step, 1);
            if (frame->pts != AV_NOPTS_VALUE) {
                if (last != AV_NOPTS_VALUE && frame->pts > last)
                    step = frame->pts - last;
                last = frame->pts;
            }
            const bool more = onPicture(frame.get());
            av_frame_unref(frame.get());
            if (!more)
                return false;
        }
        return true;
    };
    while (ReadPacket(packet.get())) {
        const PacketChoice choice = onPacket ? onPacket(packet.get()) : PacketChoice::Feed;
        if (choice == PacketChoice::Stop)
            break;
        if (choice == PacketChoice::Skip)
            continue;
        // A packet the decoder refuses is passed over, as a plain decode
        // passes it over; one it cannot take yet waits for its pictures to
        // be taken.
        int code = avcodec_send_packet(codec_.get(), packet.get());
        while (code == AVERROR(EAGAIN)) {
            if (!receive())
                return;
            code = avcodec_send_packet(codec_.get(), packet.get());
        }
        if (!receive())
            return;
    }
    avcodec_send_packet(codec_.get(), nullptr);
    receive();
}

void LibavInput::LookAtFirstPicture(const std::function<void(const AVFrame*)>& look)
{
    // A stream whose start does not decode is not held whole in memory:
    // the look ends after a long GOP's worth of packets.
    constexpr size_t kMostPackets = 600;
    constexpr int64_t kMostBytes = int64_t(256) << 20;
    std::deque<PacketPointer> taken;
    int64_t bytes = 0;
    Decode(
        [&](AVFrame* picture) {
            look(picture);
            return false;
        },
        [&](const AVPacket* packet) {
            PacketPointer copy(av_packet_clone(packet));
            if (!copy)
                throw DecodeError("out of memory");
            bytes += copy->size;
            taken.push_back(std::move(copy));
            return taken.size() >= kMostPackets || bytes >= kMostBytes ? PacketChoice::Stop
                                                                       : PacketChoice::Feed;
        });
    // Packets still waiting to be given again come after the ones taken.
    while (!replay_.empty()) {
        taken.push_back(std::move(replay_.front()));
        replay_.pop_front();
    }
    replay_ = std::move(taken);
    OpenDecoder();
}

} // namespace ornavel::decode
