/*
 * Turns raw pictures with text headers on standard input into a NUT stream on standard output.
 * WriteTimedFrames checks the format and starts the muxer, then repeats three steps:
 * ReadFrameHeader, one read of exactly one picture, one packet written. It holds one picture at a
 * time. A failure throws and leaves the trailer unwritten, while OutputCloser still releases the
 * output.
 */
#include "TimedFrames.h"

#include "LibavInput.h"
#include "Numbers.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace ornavel::decode {

namespace {
    // Runs on throws too. The I/O context is closed first, because freeing the format context
    // loses the pointer to it; pb is still null if the failure came before avio_open.
    struct OutputCloser {
        void operator()(AVFormatContext* format) const
        {
            if (format && format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    };

    // The next frame's header, "FRAME PTS DURATION BYTES"; false at the end
    // of the input.
    bool ReadFrameHeader(int64_t& pts, int64_t& duration, int64_t& bytes)
    {
        // Three 64-bit numbers of at most 20 characters, FRAME, three spaces and the newline come
        // to 69 characters, well within this.
        char line[160];
        if (!std::fgets(line, sizeof line, stdin))
            return false;
        std::string text(line);
        // The newline has to go, since Number refuses text after the digits.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::vector<std::string> fields;
        size_t start = 0;
        // Two spaces in a row make an empty field, which raises the count past four and has the
        // header refused.
        for (size_t space = text.find(' '); space != std::string::npos; space = text.find(' ', start)) {
            fields.push_back(text.substr(start, space - start));
            start = space + 1;
        }
        fields.push_back(text.substr(start));
        if (fields.size() != 4 || fields[0] != "FRAME")
            throw DecodeError("ornavel-decode: a timed frame has no header");
        pts = Number(fields[1]);
        duration = Number(fields[2]);
        bytes = Number(fields[3]);
        return true;
    }
} // namespace

int WriteTimedFrames(const TimedFormat& format)
{
    const AVPixelFormat pixels = av_get_pix_fmt(format.pixelFormat.c_str());
    // Held in 64 bits so the tests below compare the full values before they are cast to int.
    const int64_t intMax = std::numeric_limits<int>::max();
    if (pixels == AV_PIX_FMT_NONE || format.width < 1 || format.height < 1 || format.width > intMax
        || format.height > intMax || format.timeBaseNum < 1 || format.timeBaseDen < 1
        || format.timeBaseNum > intMax || format.timeBaseDen > intMax)
        throw DecodeError("ornavel-decode: the timed frames' format is not one");
    // Alignment 1 means rows without padding: yuv420p at 4 x 2 takes 8 + 2 + 2 = 12 bytes.
    const int frameBytes = av_image_get_buffer_size(pixels, int(format.width), int(format.height), 1);
    if (frameBytes <= 0)
        throw DecodeError("ornavel-decode: the timed frames are too large");

    AVFormatContext* made = nullptr;
    if (avformat_alloc_output_context2(&made, nullptr, "nut", nullptr) < 0 || !made)
        throw DecodeError("ornavel-decode: cannot make a NUT stream");
    const std::unique_ptr<AVFormatContext, OutputCloser> out(made);
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream)
        throw DecodeError("out of memory");
    const AVRational given { int(format.timeBaseNum), int(format.timeBaseDen) };
    stream->time_base = given;
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    // Raw video has no header of its own, so the tag carries the sample layout.
    par->codec_tag = avcodec_pix_fmt_to_codec_tag(pixels);
    par->format = pixels;
    par->width = int(format.width);
    par->height = int(format.height);
    // The stream goes to file descriptor 1, so nothing else may print on standard output.
    if (const int error = avio_open(&out->pb, "pipe:1", AVIO_FLAG_WRITE); error < 0)
        throw DecodeError("ornavel-decode: cannot write the timed frames: " + ErrorText(error));
    if (const int error = avformat_write_header(out.get(), nullptr); error < 0)
        throw DecodeError("ornavel-decode: cannot start the timed frames: " + ErrorText(error));
    // The muxer keeps a time base it can store; NUT stores any, so the
    // times pass as they are (a rescale would round them otherwise).
    const AVRational kept = stream->time_base;

    const PacketPointer packet(av_packet_alloc());
    if (!packet)
        throw DecodeError("out of memory");
    int64_t pts = 0;
    int64_t duration = 0;
    int64_t bytes = 0;
    // This is also libav's AV_NOPTS_VALUE, so the test below refuses a first frame that has it as
    // its time.
    int64_t last = std::numeric_limits<int64_t>::min();
    while (ReadFrameHeader(pts, duration, bytes)) {
        // Checked before the samples are read: with another count, the next header would be looked
        // for in the wrong place.
        if (bytes != frameBytes)
            throw DecodeError("ornavel-decode: a timed frame holds " + std::to_string(bytes)
                + " bytes, not the format's " + std::to_string(frameBytes));
        if (pts <= last || duration < 0)
            throw DecodeError("ornavel-decode: the timed frames' times do not increase");
        last = pts;
        // Resets the packet's fields, so times and flags are set after it.
        if (av_new_packet(packet.get(), frameBytes) < 0)
            throw DecodeError("out of memory");
        if (std::fread(packet->data, 1, size_t(frameBytes), stdin) != size_t(frameBytes))
            throw DecodeError("ornavel-decode: a timed frame is cut short");
        packet->pts = av_rescale_q(pts, given, kept);
        // Raw pictures are not reordered, so they are decoded in the order they are shown.
        packet->dts = packet->pts;
        packet->duration = av_rescale_q(duration, given, kept);
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = stream->index;
        if (const int error = av_write_frame(out.get(), packet.get()); error < 0)
            throw DecodeError("ornavel-decode: cannot write a timed frame: " + ErrorText(error));
        // av_write_frame leaves the packet with the caller, so its buffer is released here.
        av_packet_unref(packet.get());
    }
    if (const int error = av_write_trailer(out.get()); error < 0)
        throw DecodeError("ornavel-decode: cannot end the timed frames: " + ErrorText(error));
    // Pushes out what is still buffered, so that a late write failure shows in pb->error;
    // OutputCloser ignores the result of closing.
    avio_flush(out->pb);
    if (out->pb->error < 0)
        throw DecodeError("ornavel-decode: cannot write the timed frames: " + ErrorText(out->pb->error));
    return 0;
}

} // namespace ornavel::decode
