// Movie frames decoded by the decoder helper (ornavel-decode), a child
// process that converts to RGB as the input's colour tags say and writes
// every frame with its timestamp on its standard output. Frame N is the N-th
// picture of the movie's index (MovieIndex.h); a decode that starts at a
// keyframe is checked against it, picture by picture, and one that disagrees
// is started again from the start of the file, whose order defines the
// numbers. A frame of another size than the first stops the helper, so a
// size change part way is reported at the frame where it happens. A movie
// on a pipe is read by one helper from its start to its end, which ends the
// render.
#include "ChildPipe.h"
#include "CliError.h"
#include "FrameSource.h"
#include "MovieProbe.h"
#include "TextHelpers.h"
#include "WorldConversion.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <iterator>

namespace ornavel::cli {

namespace {
    // A forward jump longer than this restarts the decoder at the frame
    // instead of decoding the frames between.
    constexpr int32_t kSeekRatherThanDecode = 100;

    struct FrameHeader {
        int64_t pts = 0;
        int64_t width = 0;
        int64_t height = 0;
        int64_t bytes = 0;
    };

    // The samples the decoder gives for a render depth. 8-bit RGB decodes at 8
    // bits for every render depth; YUV and deeper RGB are widened by the scaler
    // to 16 bits, which hold every sample of a source of up to 16 bits. A
    // float source rendered at float comes as it is stored.
    Depth DecodedDepth(const MovieLayout& layout, Depth depth)
    {
        if (depth == Depth::Float && !layout.floatFormat.empty())
            return Depth::Float;
        if (depth != Depth::Bits8 && !(layout.rgb && layout.info.depth == Depth::Bits8))
            return Depth::Bits16;
        return Depth::Bits8;
    }

    // The helper's arguments: the stream (-1: the first video stream, for
    // a helper started before the probe has answered) and a decoder by
    // name. Where it starts and the filter graph, which need the probe's
    // answer and the index, are read from descriptor 3, so that the same
    // process can be started before they are known: its start-up (opening
    // the file, reading its streams) then lies off the path to the first
    // frame.
    std::vector<std::string> DecoderArguments(
        const std::string& path, int32_t stream, const std::string& decoder)
    {
        return { DecoderProgram().string(), "frames", path, std::to_string(stream),
            decoder.empty() ? "-" : decoder };
    }

    std::unique_ptr<ChildPipe> SpawnDecoder(const std::vector<std::string>& args, const std::string& path)
    {
        return std::make_unique<ChildPipe>(args, "to decode \"" + path + "\"", true);
    }

    constexpr const char* kOnStandardInput = "the movie on standard input";

    // The filter graph from the decoded pictures to frames of the samples'
    // kind. Float frames come as the planes of the stream's own format,
    // untouched by the scaler, whose float conversions are not exact.
    std::string DecoderGraph(const MovieLayout& layout, Depth samples)
    {
        // Each frame made whole from its two fields and its neighbours, one
        // frame out for each frame in.
        const std::string fields
            = layout.info.deinterlaced ? "bwdif=mode=send_frame:parity=auto:deint=all," : "";
        if (samples == Depth::Float)
            return fields + "format=" + layout.floatFormat;
        return fields + layout.toRgb + ",format=" + (samples == Depth::Bits16 ? "rgba64le" : "rgba");
    }

    // What the helper reads on descriptor 3 to decode from frame on: the
    // line "start KEYPOS KEYPTS KEYDTS FROMPTS" (the keyframe the index
    // gives for frame, and frame's own timestamp; the pictures before it
    // are decoded and not written), "start from FROMPTS" for a frame before
    // the first keyframe, or "start" alone to decode from the start of the
    // file (frame 0, an index without keyframes or times, or linear), then
    // the graph; " onethread" ends the line for a decoder on one thread.
    // next is the frame the decoder gives first.
    std::string DecoderRest(const MovieLayout& layout, int32_t frame, Depth samples, bool linear,
        int32_t& next, bool oneThread = false)
    {
        const MovieIndex& index = layout.index;
        char start[128] = "start";
        next = 0;
        if (!linear && frame > 0 && index.timed && !index.keys.empty()) {
            const int32_t key = index.KeyFor(frame);
            const long long pts = static_cast<long long>(index.pts[size_t(frame)]);
            if (key >= 0) {
                const MovieKey& from = index.keys[size_t(key)];
                std::snprintf(start, sizeof start, "start %lld %lld %lld %lld",
                    static_cast<long long>(from.pos), static_cast<long long>(from.pts),
                    static_cast<long long>(from.dts), pts);
            } else {
                // Before the first keyframe: decoded from the start, the
                // pictures before it dropped.
                std::snprintf(start, sizeof start, "start from %lld", pts);
            }
            next = frame;
        }
        return std::string(start) + (oneThread ? " onethread" : "") + "\n" + DecoderGraph(layout, samples);
    }

    std::unique_ptr<ChildPipe> StartDecoder(const MovieLayout& layout, int32_t frame, Depth samples,
        bool linear, int32_t& next, bool oneThread = false)
    {
        std::unique_ptr<ChildPipe> decoder = SpawnDecoder(
            DecoderArguments(layout.info.path, layout.streamIndex, layout.decoder), layout.info.path);
        // A child that has gone already says why when its frames are read.
        decoder->GiveRest(DecoderRest(layout, frame, samples, linear, next, oneThread));
        return decoder;
    }

    // The frame decoding starts from to give frame: the one before it when
    // deinterlacing, whose fields the filter reads to make it.
    int32_t FirstDecoded(const SourceInfo& info, int32_t frame)
    {
        return info.deinterlaced ? std::max(frame - 1, 0) : frame;
    }

    class MovieSource final : public FrameSource {
    public:
        explicit MovieSource(MovieLayout layout)
            : FrameSource(layout.info)
            , layout_(std::move(layout))
        {
        }

        // With a decoder already started at frame next, giving samples.
        MovieSource(MovieLayout layout, std::unique_ptr<ChildPipe> decoder, Depth samples, int32_t next)
            : MovieSource(std::move(layout))
        {
            decoder_ = std::move(decoder);
            samples_ = samples;
            next_ = next;
            seeked_ = next > 0;
        }

        // A movie on a pipe, with the helper that reads it, started and
        // waiting for its graph.
        MovieSource(MovieLayout layout, std::unique_ptr<ChildPipe> piped)
            : MovieSource(std::move(layout))
        {
            decoder_ = std::move(piped);
            restGiven_ = false;
        }

        minihost::HostWorld Read(int32_t frame, Depth depth) override
        {
            return *ReadFrame(frame, depth, false);
        }

        std::optional<minihost::HostWorld> ReadIfPresent(int32_t frame, Depth depth) override
        {
            return ReadFrame(frame, depth, info_.streamed && frame > info_.firstFrame);
        }

    private:
        // endIsFine: a streamed movie may end before frame.
        std::optional<minihost::HostWorld> ReadFrame(int32_t frame, Depth depth, bool endIsFine)
        {
            if (frame < info_.firstFrame || frame > info_.lastFrame())
                throw InputError("frame " + std::to_string(frame) + " lies outside \"" + info_.path
                    + "\", which holds frames " + std::to_string(info_.firstFrame) + "-"
                    + std::to_string(info_.lastFrame()));
            const Depth samples = DecodedDepth(layout_, depth);
            if (info_.streamed)
                return ReadStreamed(frame, samples, depth, endIsFine);
            const MovieIndex& index = layout_.index;
            const bool seekable = trusted_ && index.timed && !index.keys.empty();
            // Near a damaged picture the decoder runs on one thread, started
            // again at the keyframe before, so that every decode of it
            // makes the same picture.
            const bool oneThread = index.NearDamage(frame);
            if (!decoder_ || samples != samples_ || frame < next_
                || (seekable && frame - next_ > kSeekRatherThanDecode) || (oneThread && !oneThread_))
                Start(FirstDecoded(info_, frame), samples, !seekable, oneThread);
            for (;;) {
                if (!NextFrame()) {
                    SayDecodedFromTheStart(frame);
                    Start(frame, samples, true, oneThread_);
                } else if (next_ > frame)
                    return FileToWorld(frame_, depth);
            }
        }

        // The helper of a pipe is told its graph at the first read, and
        // can only go on from where it is.
        std::optional<minihost::HostWorld> ReadStreamed(
            int32_t frame, Depth samples, Depth depth, bool endIsFine)
        {
            if (!restGiven_) {
                restGiven_ = true;
                samples_ = samples;
                const std::string named = layout_.decoder.empty() ? "" : "decoder " + layout_.decoder + "\n";
                // A helper that has gone says why when its frames are read.
                decoder_->GiveRest(named + DecoderRest(layout_, 0, samples, true, next_));
            }
            if (ended_)
                throw InputError("frame " + std::to_string(frame) + " of " + kOnStandardInput
                    + ": the movie ends before it: it holds frames 0-" + std::to_string(next_ - 1));
            if (frame < next_ || samples != samples_)
                throw InputError("frame " + std::to_string(frame) + " of " + kOnStandardInput
                    + ": a pipe is read once, in order, and the decoder has gone past it");
            endIsFine_ = endIsFine;
            for (;;) {
                NextFrame();
                if (ended_)
                    return std::nullopt;
                if (next_ > frame)
                    return FileToWorld(frame_, depth);
            }
        }

        // linear: from the start of the file, numbering the pictures as
        // they come.
        void Start(int32_t frame, Depth samples, bool linear, bool oneThread)
        {
            decoder_.reset();
            samples_ = samples;
            oneThread_ = oneThread;
            decoder_ = StartDecoder(layout_, linear ? 0 : frame, samples, linear, next_, oneThread);
            seeked_ = next_ > 0;
        }

        // Once: a frame a seek did not find is decoded from the start of
        // the file, which for a long file takes long with nothing to show.
        void SayDecodedFromTheStart(int32_t frame)
        {
            if (saidFromStart_)
                return;
            saidFromStart_ = true;
            Say("a seek in \"" + info_.path + "\" did not land on frame " + std::to_string(frame)
                + ", so it is decoded from the start of the file, which takes longer the further in it lies");
        }

        [[noreturn]] void Fail(const std::string& problem)
        {
            decoder_.reset();
            const std::string movie = info_.streamed ? kOnStandardInput : "\"" + info_.path + "\"";
            throw InputError("frame " + std::to_string(next_) + " of " + movie + ": " + problem);
        }

        // The frame ended early: the decoder failed, or the stream holds
        // fewer frames than its index promised.
        [[noreturn]] void Ended()
        {
            if (!decoder_->Finish()) {
                const std::string message = decoder_->Message();
                if (message.find("frame size changes") != std::string::npos)
                    Fail(message + "; a movie must keep one size");
                Fail("cannot be decoded: " + message);
            }
            if (info_.streamed)
                Fail(next_ == 0 ? std::string("the movie holds no frames that decode")
                                : "the movie ends before it: it holds frames 0-" + std::to_string(next_ - 1));
            Fail("the movie ends before it (the decoder presented " + std::to_string(next_) + " of its "
                + std::to_string(info_.frameCount) + " frames)");
        }

        // None where a streamed movie ends as a render may let it
        // (ended_).
        std::optional<FrameHeader> ReadHeader()
        {
            std::string line;
            // "alive": the decoder works on pictures before the frame, or
            // waits for its pipe; "restart": its seek missed, and it
            // decodes from the start.
            do {
                if (decoder_->ReadLine(line)) {
                    if (line == "restart")
                        SayDecodedFromTheStart(next_);
                    continue;
                }
                if (endIsFine_ && decoder_->Finish()) {
                    ended_ = true;
                    return std::nullopt;
                }
                Ended();
            } while (line == "alive" || line == "restart");
            const auto fields = SplitAt(line, ' ');
            FrameHeader header;
            const auto number = [&](size_t i) { return ReadInteger(fields[i]); };
            if (fields.size() != 5 || fields[0] != "FRAME" || !number(1) || !number(2) || !number(3)
                || !number(4))
                Fail("the decoder wrote no frame for it");
            header = { *number(1), *number(2), *number(3), *number(4) };
            return header;
        }

        // Reads the next frame in presentation order into frame_ (a buffer
        // kept from frame to frame). False when its timestamp is not the
        // one the index holds for it and the decoder started at a keyframe:
        // it must start again from the start. One started there defines
        // the numbers, and the index is no longer trusted for seeks.
        bool NextFrame()
        {
            if (frame_.width == 0 || frame_.depth() != samples_)
                frame_ = MakeFileImage(info_.width, info_.height, samples_);
            const std::optional<FrameHeader> read = ReadHeader();
            if (!read)
                return true;
            const FrameHeader& header = *read;
            if (header.width != info_.width || header.height != info_.height)
                Fail("its size changes from " + std::to_string(info_.width) + "x"
                    + std::to_string(info_.height) + " to " + std::to_string(header.width) + "x"
                    + std::to_string(header.height) + "; a movie must keep one size");
            if (samples_ == Depth::Float)
                ReadFloatFrame(header);
            else
                ReadRgbaFrame(header);
            const int32_t frame = next_++;
            const MovieIndex& index = layout_.index;
            if (trusted_ && index.timed && header.pts != index.pts[size_t(frame)]) {
                if (seeked_)
                    return false;
                trusted_ = false;
            }
            return true;
        }

        void ReadRgbaFrame(const FrameHeader& header)
        {
            const bool complete = std::visit(
                [&](auto& samples) {
                    const size_t bytes = samples.size() * sizeof(samples[0]);
                    if (size_t(header.bytes) != bytes)
                        Fail("the decoder wrote an image of another kind than asked for");
                    // 16-bit frames come little-endian, as they are used.
                    static_assert(std::endian::native == std::endian::little);
                    return decoder_->Read(samples.data(), bytes) == bytes;
                },
                frame_.samples);
            if (!complete)
                Ended();
        }

        // A frame as planes of floats (green, blue, red and, when the
        // format has it, alpha), interleaved into RGBA.
        void ReadFloatFrame(const FrameHeader& header)
        {
            static_assert(std::endian::native == std::endian::little, "float frames come little-endian");
            const size_t pixels = size_t(info_.width) * size_t(info_.height);
            const size_t planes = layout_.floatFormat == "gbrapf32le" ? 4 : 3;
            planes_.resize(pixels * planes);
            const size_t bytes = planes_.size() * sizeof(float);
            if (size_t(header.bytes) != bytes)
                Fail("the decoder wrote an image of another kind than asked for");
            if (decoder_->Read(planes_.data(), bytes) != bytes)
                Ended();
            std::vector<float>& rgba = std::get<std::vector<float>>(frame_.samples);
            const float* green = planes_.data();
            const float* blue = green + pixels;
            const float* red = blue + pixels;
            const float* alpha = planes == 4 ? red + pixels : nullptr;
            for (size_t i = 0; i < pixels; ++i) {
                rgba[4 * i] = red[i];
                rgba[4 * i + 1] = green[i];
                rgba[4 * i + 2] = blue[i];
                rgba[4 * i + 3] = alpha ? alpha[i] : 1.0f;
            }
        }

        MovieLayout layout_;
        std::unique_ptr<ChildPipe> decoder_;
        FileImage frame_;
        std::vector<float> planes_;
        Depth samples_ = Depth::Bits8; // what the decoder gives
        int32_t next_ = 0; // the frame the decoder gives next
        bool seeked_ = false; // the decoder started at a keyframe, numbered by the index
        bool trusted_ = true; // no decode from the start has disagreed with the index
        bool oneThread_ = false; // the decoder runs on one thread
        bool saidFromStart_ = false;
        bool restGiven_ = true; // the helper of a pipe has its graph
        bool endIsFine_ = false; // a streamed movie may end before the frame being read
        bool ended_ = false; // it has
    };
} // namespace

std::unique_ptr<FrameSource> OpenPipedMovie(bool deinterlace)
{
    const std::string path = "-";
    auto decoder = std::make_unique<ChildPipe>(
        DecoderArguments(path, -1, ""), std::string("to decode ") + kOnStandardInput, true, 0);
    std::string line;
    bool described = false;
    while ((described = decoder->ReadLine(line)) && line == "alive") { }
    const std::string heading = "STREAM ";
    if (!described || line.compare(0, heading.size(), heading) != 0) {
        const bool finished = decoder->Finish();
        throw InputError("cannot read " + std::string(kOnStandardInput) + ": "
            + (finished ? std::string("the decoder did not describe it") : decoder->Message()));
    }
    MovieLayout layout = PipedMovieLayout(line.substr(heading.size()), path);
    SourceInfo& info = layout.info;
    info.deinterlaced = deinterlace && info.fields != FieldOrder::Progressive;
    return std::make_unique<MovieSource>(std::move(layout), std::move(decoder));
}

std::unique_ptr<FrameSource> OpenMovie(const std::string& path, const std::optional<FirstRead>& first,
    bool deinterlace, const std::string& savedIndex)
{
    // For a render the decoder starts now, beside the probe and the index,
    // unless the stream turns out to need a decoder by name or is stored as
    // float and rendered at float (the other kind of frames; a rare input,
    // so the early decoder expects integer frames). It learns where to start
    // and its graph once they are known: from frame 0 when the streams are,
    // from another once the index is. When it cannot be used, or has gone
    // before it took them, it is killed and one started as before.
    std::unique_ptr<ChildPipe> early;
    // An early start that fails costs nothing: the probe, or the start
    // after it, says what is wrong as it would have.
    if (first) {
        try {
            early = SpawnDecoder(DecoderArguments(path, -1, ""), path);
        } catch (const InputError&) {
        }
    }
    MovieProbe probe(path, savedIndex);
    // Only an interlaced movie is deinterlaced.
    const auto choose = [deinterlace](MovieLayout layout) {
        layout.info.deinterlaced = deinterlace && layout.info.fields != FieldOrder::Progressive;
        return layout;
    };
    if (!first)
        return std::make_unique<MovieSource>(choose(probe.Finish()));
    const MovieLayout streams = choose(probe.streams());
    const Depth samples = DecodedDepth(streams, first->depth.value_or(streams.info.depth));
    if (!streams.decoder.empty() || samples == Depth::Float)
        early.reset();
    int32_t next = 0;
    std::unique_ptr<ChildPipe> decoder;
    if (first->frame == 0) {
        if (early && early->GiveRest(DecoderRest(streams, 0, samples, true, next)))
            decoder = std::move(early);
        else
            decoder = StartDecoder(streams, 0, samples, true, next);
        return std::make_unique<MovieSource>(choose(probe.Finish()), std::move(decoder), samples, next);
    }
    MovieLayout layout = choose(probe.Finish());
    // A first frame outside the movie is refused before anything is read.
    if (first->frame < 0 || first->frame >= layout.info.frameCount)
        return std::make_unique<MovieSource>(std::move(layout));
    const int32_t from = FirstDecoded(layout.info, first->frame);
    if (early && early->GiveRest(DecoderRest(layout, from, samples, false, next)))
        decoder = std::move(early);
    else
        decoder = StartDecoder(layout, from, samples, false, next);
    return std::make_unique<MovieSource>(std::move(layout), std::move(decoder), samples, next);
}

} // namespace ornavel::cli
