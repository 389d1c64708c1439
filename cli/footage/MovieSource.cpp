// Movie frames decoded by an ffmpeg child process. The child converts to RGB
// as the input's colour tags say and writes every frame as a PAM image on its
// standard output. A frame of another size than the first stops the child
// (its filters refuse to be set up again for it), so a size change part way
// is reported at the frame where it happens.
#include "ChildPipe.h"
#include "CliError.h"
#include "FrameSource.h"
#include "MovieProbe.h"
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

    struct PamHeader {
        int64_t width = 0;
        int64_t height = 0;
        int64_t depth = 0;
        int64_t maxValue = 0;
    };

    // The samples ffmpeg gives for a render depth. 8-bit RGB decodes at 8
    // bits for every render depth; YUV and deeper RGB are widened by ffmpeg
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

    // Where decoding starts, as ffmpeg's seek clock gives it (seconds from
    // the start of the file): the input seek, where ffmpeg's demuxer starts
    // reading, and the time from there before which decoded frames are cut.
    // Empty: from the start, every frame.
    struct DecoderStart {
        std::string seek;
        std::string cut;
    };

    // The decoder's arguments up to its input: a decoder by name, where it
    // starts and the kind of frames (float or not) are the only ones that
    // need the probe's answer. The filter graph, which needs the rest of it
    // (stream, size, colour conversion, depth), is read from descriptor 3,
    // so that the same process can be started before the answer and given
    // its graph once the streams are known.
    std::vector<std::string> DecoderArguments(
        const std::string& path, const std::string& decoder, const DecoderStart& start, bool floatFrames)
    {
        std::vector<std::string> args = { "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error" };
        if (!decoder.empty())
            args.insert(args.end(), { "-c:v", decoder });
        if (!start.seek.empty())
            args.insert(args.end(), { "-ss", start.seek });
        args.insert(args.end(),
            { "-filter_complex_script", "pipe:3", "-i", "file:" + path, "-map", "[v]", "-fps_mode",
                "passthrough" });
        if (!start.cut.empty())
            args.insert(args.end(), { "-ss", start.cut });
        // The frames' pixel format is the one the graph ends in. Float
        // frames come as the planes of the stream's own format, untouched by
        // the scaler, whose float conversions are not exact.
        if (floatFrames)
            args.insert(args.end(), { "-f", "rawvideo", "pipe:1" });
        else
            args.insert(args.end(), { "-f", "image2pipe", "-c:v", "pam", "pipe:1" });
        return args;
    }

    std::unique_ptr<ChildPipe> SpawnDecoder(const std::vector<std::string>& args, const std::string& path)
    {
        return std::make_unique<ChildPipe>(args, "to decode \"" + path + "\"", true);
    }

    // The filter graph from the video stream to frames of the samples' kind.
    std::string DecoderGraph(const MovieLayout& layout, Depth samples)
    {
        const SourceInfo& info = layout.info;
        // A crop to a width of -1, which cannot be set up, for any frame of
        // another size; the whole frame otherwise.
        std::string graph = "[0:" + std::to_string(layout.streamIndex) + "]crop=w='if(eq(iw,"
            + std::to_string(info.width) + ")*eq(ih," + std::to_string(info.height)
            + "),iw,-1)':h=ih:x=0:y=0,";
        // Each frame made whole from its two fields and its neighbours, one
        // frame out for each frame in.
        if (info.deinterlaced)
            graph += "bwdif=mode=send_frame:parity=auto:deint=all,";
        if (samples == Depth::Float)
            graph += "format=" + layout.floatFormat;
        else
            graph += layout.toRgb + ",format=" + (samples == Depth::Bits16 ? "rgba64be" : "rgba");
        return graph + "[v]";
    }

    // A seek where ffmpeg's seek may land on any packet goes this far before
    // the keyframe at or before the frame, so that it lands ahead of that
    // keyframe's packet for the decoding delays streams have.
    constexpr double kSecondsBeforeKeyframe = 2.0;

    std::string SecondsText(double seconds)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", seconds);
        return text;
    }

    // Starts decoding at frame, from the start when the stream has no
    // timestamps (or they are not known yet). Otherwise ffmpeg is asked for
    // the frames from halfway between the frame and the one before: it
    // seeks there and decodes from the keyframe before it. Where its seek
    // lands on any packet (the decoder would then show nothing up to the
    // next keyframe), it seeks well before the keyframe at or before the
    // frame and cuts the decoded frames before that time instead. next is
    // the frame the decoder gives first.
    std::unique_ptr<ChildPipe> StartDecoder(
        const MovieLayout& layout, int32_t frame, Depth samples, int32_t& next)
    {
        next = 0;
        DecoderStart start;
        const std::vector<double>& times = layout.frameSeconds;
        if (frame > 0 && !times.empty()) {
            const double seconds = 0.5 * (times[size_t(frame) - 1] + times[size_t(frame)]);
            if (seconds > 0.0 && layout.seeksToAnyPacket) {
                const auto after = std::upper_bound(layout.keyframes.begin(), layout.keyframes.end(), frame);
                const double keyframe
                    = after == layout.keyframes.begin() ? 0.0 : times[size_t(*std::prev(after))];
                const double landing = keyframe - kSecondsBeforeKeyframe;
                if (landing > 0.0)
                    start.seek = SecondsText(landing);
                start.cut = SecondsText(seconds - std::max(landing, 0.0));
                next = frame;
            } else if (seconds > 0.0) {
                start.seek = SecondsText(seconds);
                next = frame;
            }
        }
        std::unique_ptr<ChildPipe> decoder
            = SpawnDecoder(DecoderArguments(layout.info.path, layout.decoder, start, samples == Depth::Float),
                layout.info.path);
        // A child that has gone already says why when its frames are read.
        decoder->GiveRest(DecoderGraph(layout, samples));
        return decoder;
    }

    class MovieSource final : public FrameSource {
    public:
        explicit MovieSource(MovieLayout layout)
            : FrameSource(layout.info)
            , layout_(std::move(layout))
        {
        }

        // With a decoder already started at frame 0, giving samples.
        MovieSource(MovieLayout layout, std::unique_ptr<ChildPipe> decoder, Depth samples)
            : MovieSource(std::move(layout))
        {
            decoder_ = std::move(decoder);
            samples_ = samples;
        }

        minihost::HostWorld Read(int32_t frame, Depth depth) override
        {
            if (frame < info_.firstFrame || frame > info_.lastFrame())
                throw InputError("frame " + std::to_string(frame) + " lies outside \"" + info_.path
                    + "\", which holds frames " + std::to_string(info_.firstFrame) + "-"
                    + std::to_string(info_.lastFrame()));
            const Depth samples = DecodedDepth(layout_, depth);
            const bool seekable = !layout_.frameSeconds.empty();
            if (!decoder_ || samples != samples_ || frame < next_
                || (seekable && frame - next_ > kSeekRatherThanDecode))
                Start(FirstDecoded(frame), samples);
            while (next_ < frame)
                ReadFrame();
            return FileToWorld(ReadFrame(), depth);
        }

    private:
        // The frame decoding starts from to give frame: the one before it
        // when deinterlacing, whose fields the filter reads to make it.
        int32_t FirstDecoded(int32_t frame) const
        {
            return info_.deinterlaced ? std::max(frame - 1, 0) : frame;
        }

        void Start(int32_t frame, Depth samples)
        {
            decoder_.reset();
            samples_ = samples;
            decoder_ = StartDecoder(layout_, frame, samples, next_);
        }

        [[noreturn]] void Fail(const std::string& problem)
        {
            decoder_.reset();
            throw InputError("frame " + std::to_string(next_) + " of \"" + info_.path + "\": " + problem);
        }

        // The frame ended early: ffmpeg failed, or the stream holds fewer
        // frames than its packets promised.
        [[noreturn]] void Ended()
        {
            if (!decoder_->Finish()) {
                const std::string message = decoder_->Message();
                if (message.find("Error reinitializing filters") != std::string::npos)
                    Fail("the movie's frame size changes here, from " + std::to_string(info_.width) + "x"
                        + std::to_string(info_.height) + "; a movie must keep one size");
                Fail("cannot be decoded: " + message);
            }
            Fail("the movie ends before it (ffmpeg decoded " + std::to_string(next_) + " of its "
                + std::to_string(info_.frameCount) + " frames)");
        }

        PamHeader ReadHeader()
        {
            PamHeader header;
            std::string line;
            if (!decoder_->ReadLine(line))
                Ended();
            if (line != "P7")
                Fail("ffmpeg wrote no image for it");
            while (decoder_->ReadLine(line) && line != "ENDHDR") {
                const size_t space = line.find(' ');
                const std::string key = line.substr(0, space);
                const int64_t value = space == std::string::npos ? 0 : std::atoll(line.c_str() + space + 1);
                if (key == "WIDTH")
                    header.width = value;
                else if (key == "HEIGHT")
                    header.height = value;
                else if (key == "DEPTH")
                    header.depth = value;
                else if (key == "MAXVAL")
                    header.maxValue = value;
            }
            if (line != "ENDHDR")
                Ended();
            return header;
        }

        // The next frame in decoding order, as file samples (in a buffer kept
        // from frame to frame).
        const FileImage& ReadFrame()
        {
            if (frame_.width == 0 || frame_.depth() != samples_)
                frame_ = MakeFileImage(info_.width, info_.height, samples_);
            if (samples_ == Depth::Float)
                return ReadFloatFrame();
            const PamHeader header = ReadHeader();
            if (header.width != info_.width || header.height != info_.height)
                Fail("its size changes from " + std::to_string(info_.width) + "x"
                    + std::to_string(info_.height) + " to " + std::to_string(header.width) + "x"
                    + std::to_string(header.height) + "; a movie must keep one size");
            const int64_t wanted = samples_ == Depth::Bits16 ? 65535 : 255;
            if (header.depth != 4 || header.maxValue != wanted)
                Fail("ffmpeg wrote an image of another kind than asked for");
            FileImage& image = frame_;
            const bool complete = std::visit(
                [&](auto& samples) {
                    const size_t bytes = samples.size() * sizeof(samples[0]);
                    if (decoder_->Read(samples.data(), bytes) != bytes)
                        return false;
                    if constexpr (sizeof(samples[0]) == 2) {
                        // PAM holds big-endian samples.
                        if constexpr (std::endian::native == std::endian::little)
                            for (auto& sample : samples)
                                sample = uint16_t((sample >> 8) | (sample << 8));
                    }
                    return true;
                },
                image.samples);
            if (!complete)
                Ended();
            ++next_;
            return image;
        }

        // The next frame as planes of floats (green, blue, red and, when the
        // format has it, alpha), interleaved into RGBA.
        const FileImage& ReadFloatFrame()
        {
            static_assert(std::endian::native == std::endian::little, "float frames come little-endian");
            const size_t pixels = size_t(info_.width) * size_t(info_.height);
            const size_t planes = layout_.floatFormat == "gbrapf32le" ? 4 : 3;
            planes_.resize(pixels * planes);
            const size_t bytes = planes_.size() * sizeof(float);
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
            ++next_;
            return frame_;
        }

        MovieLayout layout_;
        std::unique_ptr<ChildPipe> decoder_;
        FileImage frame_;
        std::vector<float> planes_;
        Depth samples_ = Depth::Bits8; // what the decoder gives
        int32_t next_ = 0; // the frame the decoder gives next
    };
} // namespace

std::unique_ptr<FrameSource> OpenMovie(
    const std::string& path, const std::optional<FirstRead>& first, bool deinterlace)
{
    // From frame 0 the decoder's arguments are known before the probe's
    // answer, unless the stream needs a decoder by name or is stored as
    // float and rendered at float (the other kind of frames; a rare input,
    // so the early decoder expects integer frames). It starts now, beside
    // the probes, and gets its graph once the streams are known: its
    // start-up then lies off the path to the first frame. When it cannot be
    // used, or has gone before it took its graph, it is killed and one
    // started as before.
    std::unique_ptr<ChildPipe> early;
    const bool fromStart = first && first->frame == 0;
    // An early start that fails costs nothing: the probe, or the start
    // after it, says what is wrong as it would have.
    if (fromStart) {
        try {
            early = SpawnDecoder(DecoderArguments(path, "", {}, false), path);
        } catch (const InputError&) {
        }
    }
    MovieProbe probe(path);
    // Only an interlaced movie is deinterlaced.
    const auto choose = [deinterlace](MovieLayout layout) {
        layout.info.deinterlaced = deinterlace && layout.info.fields != FieldOrder::Progressive;
        return layout;
    };
    if (!fromStart)
        return std::make_unique<MovieSource>(choose(probe.Finish()));
    const MovieLayout streams = choose(probe.streams());
    const Depth samples = DecodedDepth(streams, first->depth.value_or(streams.info.depth));
    std::unique_ptr<ChildPipe> decoder;
    if (early && streams.decoder.empty() && samples != Depth::Float
        && early->GiveRest(DecoderGraph(streams, samples))) {
        decoder = std::move(early);
    } else {
        early.reset();
        int32_t next = 0;
        decoder = StartDecoder(streams, 0, samples, next);
    }
    return std::make_unique<MovieSource>(choose(probe.Finish()), std::move(decoder), samples);
}

} // namespace ornavel::cli
