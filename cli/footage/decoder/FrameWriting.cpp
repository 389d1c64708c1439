#include "FrameWriting.h"

#include "FrameOutput.h"
#include "Heartbeat.h"
#include "LibavInput.h"
#include "Numbers.h"
#include "StreamDescription.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace ornavel::decode {

namespace {
    struct GraphFreer {
        void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
    };
    struct InOutFreer {
        void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
    };

    std::string ReadDescriptor(int descriptor)
    {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(descriptor, buffer, sizeof buffer);
            if (got > 0)
                text.append(buffer, size_t(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        close(descriptor);
        return text;
    }

    // The filters ffmpeg's own command puts before a graph to turn a
    // picture upright as its display matrix says, the same way.
    std::string UprightFilters(const int32_t* matrix)
    {
        double theta = matrix ? -std::round(av_display_rotation_get(matrix)) : 0.0;
        theta -= 360.0 * std::floor(theta / 360.0 + 0.9 / 360.0);
        if (std::fabs(theta - 90.0) < 1.0)
            return matrix[3] > 0 ? "transpose=cclock_flip," : "transpose=clock,";
        if (std::fabs(theta - 180.0) < 1.0)
            return std::string(matrix[0] < 0 ? "hflip," : "") + (matrix[4] < 0 ? "vflip," : "");
        if (std::fabs(theta - 270.0) < 1.0)
            return matrix[3] < 0 ? "transpose=clock_flip," : "transpose=cclock,";
        if (std::fabs(theta) > 1.0) {
            char rotate[64];
            std::snprintf(rotate, sizeof rotate, "rotate=%f*PI/180,", theta);
            return rotate;
        }
        return matrix && matrix[4] < 0 ? "vflip," : "";
    }

    // The renderer's graph between a buffer source shaped as the first
    // picture and a sink, as ffmpeg's own command sets it up.
    class Converter {
    public:
        Converter(const LibavInput& input, const AVFrame* first, const std::string& chain)
        {
            graph_.reset(avfilter_graph_alloc());
            if (!graph_)
                throw DecodeError("out of memory");
            const AVStream* stream = input.Stream();
            AVRational rate = av_guess_frame_rate(input.Format(), const_cast<AVStream*>(stream), nullptr);
            char args[512];
            std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                first->width, first->height, first->format, stream->time_base.num, stream->time_base.den,
                first->sample_aspect_ratio.num, first->sample_aspect_ratio.den);
            std::string source = args;
            if (rate.num && rate.den)
                source += ":frame_rate=" + std::to_string(rate.num) + "/" + std::to_string(rate.den);
            Check(avfilter_graph_create_filter(
                      &source_, avfilter_get_by_name("buffer"), "in", source.c_str(), nullptr, graph_.get()),
                "its source");
            Check(avfilter_graph_create_filter(
                      &sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_.get()),
                "its sink");
            const int32_t* matrix = nullptr;
            if (const AVFrameSideData* side = av_frame_get_side_data(first, AV_FRAME_DATA_DISPLAYMATRIX))
                matrix = reinterpret_cast<const int32_t*>(side->data);
            else
                matrix = reinterpret_cast<const int32_t*>(
                    av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
            const std::string text = UprightFilters(matrix) + chain;
            std::unique_ptr<AVFilterInOut, InOutFreer> outputs(avfilter_inout_alloc());
            std::unique_ptr<AVFilterInOut, InOutFreer> inputs(avfilter_inout_alloc());
            outputs->name = av_strdup("in");
            outputs->filter_ctx = source_;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sink_;
            AVFilterInOut* in = inputs.release();
            AVFilterInOut* out = outputs.release();
            const int parsed = avfilter_graph_parse_ptr(graph_.get(), text.c_str(), &in, &out, nullptr);
            avfilter_inout_free(&in);
            avfilter_inout_free(&out);
            Check(parsed, "\"" + text + "\"");
            Check(avfilter_graph_config(graph_.get(), nullptr), "\"" + text + "\"");
        }

        void Push(AVFrame* picture)
        {
            Check(av_buffersrc_add_frame_flags(source_, picture, AV_BUFFERSRC_FLAG_KEEP_REF), "a picture");
        }
        void End() { Check(av_buffersrc_add_frame_flags(source_, nullptr, 0), "the end"); }

        // The next converted frame; false when the graph holds none now.
        bool Pull(AVFrame* frame)
        {
            const int code = av_buffersink_get_frame(sink_, frame);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return false;
            Check(code, "a picture");
            return true;
        }

    private:
        static void Check(int code, const std::string& what)
        {
            if (code < 0)
                throw DecodeError("the conversion filters fail on " + what + ": " + ErrorText(code));
        }

        std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
        AVFilterContext* source_ = nullptr;
        AVFilterContext* sink_ = nullptr;
    };

    // How a frame of a pixel format goes out: packed, one run of rows; or
    // planar, each plane's rows after the one before, every plane as wide
    // in bytes and as high as the frame. Other formats (subsampled planes,
    // bit fields, palettes, hardware frames) are refused.
    struct FrameLayout {
        int planes = 1;
        int rowBytes = 0;
    };

    FrameLayout LayoutOf(const AVFrame* frame)
    {
        const AVPixelFormat format = AVPixelFormat(frame->format);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        const char* name = descriptor ? descriptor->name : "unknown";
        const auto refuse = [&](const char* why) {
            return DecodeError(std::string("cannot write frames of pixel format ") + name + ": " + why);
        };
        if (!descriptor)
            throw refuse("libav does not describe it");
        if (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)
            throw refuse("its frames lie in a device's memory");
        if (descriptor->flags & AV_PIX_FMT_FLAG_BITSTREAM)
            throw refuse("its samples are bit fields");
        if (descriptor->flags & AV_PIX_FMT_FLAG_PAL)
            throw refuse("its samples are palette indices");
        int lineSizes[4] = {};
        if (av_image_fill_linesizes(lineSizes, format, frame->width) < 0)
            throw refuse("libav gives no row size for it");
        FrameLayout layout;
        layout.rowBytes = lineSizes[0];
        if (!(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR))
            return layout;
        if (descriptor->log2_chroma_w != 0 || descriptor->log2_chroma_h != 0)
            throw refuse("its planes are subsampled");
        layout.planes = av_pix_fmt_count_planes(format);
        for (int plane = 1; plane < layout.planes; ++plane)
            if (lineSizes[plane] != layout.rowBytes)
                throw refuse("its planes differ in width");
        return layout;
    }

    // False when standard output has closed (the renderer wants no more).
    bool WriteFrame(FrameOutput& output, const AVFrame* frame)
    {
        const FrameLayout layout = LayoutOf(frame);
        const long long bytes = static_cast<long long>(layout.rowBytes) * frame->height * layout.planes;
        char header[128];
        std::snprintf(header, sizeof header, "FRAME %lld %d %d %lld\n", static_cast<long long>(frame->pts),
            frame->width, frame->height, bytes);
        // A plane whose rows lie one after the other goes in one piece.
        std::vector<iovec> pieces;
        for (int plane = 0; plane < layout.planes; ++plane) {
            uint8_t* start = frame->data[plane];
            if (frame->linesize[plane] == layout.rowBytes)
                pieces.push_back({ start, size_t(layout.rowBytes) * size_t(frame->height) });
            else
                for (int row = 0; row < frame->height; ++row)
                    pieces.push_back(
                        { start + ptrdiff_t(row) * frame->linesize[plane], size_t(layout.rowBytes) });
        }
        return output.Write(header, frame, pieces);
    }

    // Where the decode starts, from descriptor 3's first line.
    struct Start {
        bool seek = false; // from a keyframe packet; else from the start
        KeyPacket key;
        int64_t fromPts = INT64_MIN; // pictures before it are not written
        bool oneThread = false; // the decoder runs on one thread
    };

    // The first line split off text; DecodeError when it is no start.
    Start ReadStart(std::string& text)
    {
        const size_t end = text.find('\n');
        const std::string line = text.substr(0, end);
        text.erase(0, end == std::string::npos ? text.size() : end + 1);
        std::vector<std::string> fields;
        for (size_t at = 0; at <= line.size();) {
            const size_t space = std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        Start start;
        if (fields.size() > 1 && fields.back() == "onethread") {
            start.oneThread = true;
            fields.pop_back();
        }
        if (fields.size() == 1 && fields[0] == "start")
            return start;
        if (fields.size() == 3 && fields[0] == "start" && fields[1] == "from") {
            start.fromPts = Number(fields[2]);
            return start;
        }
        if (fields.size() != 5 || fields[0] != "start")
            throw DecodeError("ornavel-decode: descriptor 3 starts with no start line");
        start.key = { Number(fields[1]), Number(fields[2]), Number(fields[3]) };
        start.seek = true;
        start.fromPts = Number(fields[4]);
        return start;
    }

    // Whether the demuxer reached the keyframe packet the seek aimed at:
    // packets before it are passed over; one past it means it missed.
    struct Landing {
        const KeyPacket& key;
        bool reached = false;
        LibavInput::PacketChoice operator()(const AVPacket* packet)
        {
            if (reached)
                return LibavInput::PacketChoice::Feed;
            reached = IsKeyPacket(packet, key);
            if (reached)
                return LibavInput::PacketChoice::Feed;
            return PastKeyPacket(packet, key) ? LibavInput::PacketChoice::Stop
                                              : LibavInput::PacketChoice::Skip;
        }
    };
} // namespace

int WriteFrames(const FrameRequest& request)
{
    // Before anything is written: a pipe's description and "alive" lines
    // come while the input is opened.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    std::optional<LibavInput> input;
    input.emplace(request.path, request.streamIndex, request.decoder);
    const bool piped = request.path == "-";
    // A movie on standard input can be opened once only: the renderer
    // learns what it holds from here, before it says how to convert it.
    if (piped
        && (std::printf("STREAM %s\n", DescribeStreams(*input).c_str()) < 0 || std::fflush(stdout) != 0))
        return 0;
    std::string chain = ReadDescriptor(3);
    // A pipe's decoder by name comes first, once the renderer has read the
    // stream's description.
    const std::string named = "decoder ";
    if (piped && chain.compare(0, named.size(), named) == 0) {
        const size_t end = chain.find('\n');
        input->UseDecoder(chain.substr(named.size(), end == std::string::npos ? end : end - named.size()));
        chain.erase(0, end == std::string::npos ? chain.size() : end + 1);
    }
    const Start start = ReadStart(chain);
    FrameOutput output;
    if (piped && start.seek)
        throw DecodeError("ornavel-decode: a movie on standard input is read in order, from its start");
    if (start.oneThread)
        input->DecodeOnOneThread();

    std::unique_ptr<Converter> converter;
    FramePointer converted(av_frame_alloc());
    int width = 0, height = 0, format = -1;
    bool closed = false;
    bool firstFound = false;
    bool missed = false;
    bool seeking = start.seek;
    BeatWhenDue beat;
    const auto drain = [&]() {
        while (!closed && converter->Pull(converted.get())) {
            closed = !WriteFrame(output, converted.get());
            av_frame_unref(converted.get());
        }
    };
    const auto onPicture = [&](AVFrame* picture) {
        if (!firstFound) {
            if (picture->pts != AV_NOPTS_VALUE && picture->pts < start.fromPts) {
                beat.Tick();
                return true;
            }
            firstFound = true;
            // A seek that lands past the picture asked for is retried
            // from the start.
            if (seeking && picture->pts != start.fromPts) {
                missed = true;
                return false;
            }
        }
        if (!converter) {
            converter = std::make_unique<Converter>(*input, picture, chain);
            width = picture->width;
            height = picture->height;
            format = picture->format;
        } else if (picture->width != width || picture->height != height) {
            throw DecodeError("its frame size changes here, from " + std::to_string(width) + "x"
                + std::to_string(height) + " to " + std::to_string(picture->width) + "x"
                + std::to_string(picture->height));
        } else if (picture->format != format) {
            throw DecodeError("its pixel format changes here");
        }
        converter->Push(picture);
        drain();
        return !closed;
    };

    if (start.seek) {
        Landing landing { start.key };
        if (input->SeekTo(start.key))
            input->Decode(onPicture, std::ref(landing));
        if (!landing.reached || missed) {
            // The renderer tells the user why this one takes long.
            std::fputs("restart\n", stdout);
            std::fflush(stdout);
            seeking = false;
            firstFound = false;
            converter.reset();
            input.emplace(request.path, request.streamIndex, request.decoder);
            if (start.oneThread)
                input->DecodeOnOneThread();
            input->Decode(onPicture);
        }
    } else {
        input->Decode(onPicture);
    }
    if (converter && !closed) {
        converter->End();
        drain();
    }
    return 0;
}

} // namespace ornavel::decode
