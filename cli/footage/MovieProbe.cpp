#include "MovieProbe.h"

#include "ChildPipe.h"
#include "CliError.h"
#include "RateFraction.h"
#include "StreamTags.h"
#include "TextHelpers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <optional>

namespace ornavel::cli {

namespace {
    using Json = nlohmann::json;

    struct Fraction {
        int64_t num = 0;
        int64_t den = 0;
    };

    // "N/D" or "N:D" as ffprobe writes rates, time bases and aspect ratios;
    // 0/0 for anything else.
    Fraction ReadFraction(const Json& value, char separator)
    {
        if (!value.is_string())
            return {};
        const std::string text = value.get<std::string>();
        const auto parts = SplitAt(text, separator);
        if (parts.size() != 2)
            return {};
        const auto num = ReadInteger(parts[0]);
        const auto den = ReadInteger(parts[1]);
        if (!num || !den || *num <= 0 || *den <= 0)
            return {};
        const int64_t common = std::gcd(*num, *den);
        return { *num / common, *den / common };
    }

    const Json& Field(const Json& object, const char* key)
    {
        static const Json missing;
        const auto found = object.find(key);
        return found != object.end() ? *found : missing;
    }

    std::string Text(const Json& object, const char* key)
    {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    }

    int64_t Whole(const Json& object, const char* key)
    {
        const auto found = object.find(key);
        if (found == object.end())
            return 0;
        if (found->is_number_integer())
            return found->get<int64_t>();
        return ReadInteger(Text(object, key)).value_or(0);
    }

    std::string Quoted(const std::string& path) { return InputName(path); }

    // ffmpeg decodes a stream upright as its display matrix says (a phone
    // held upright records a landscape stream turned a quarter): a quarter
    // turn either way gives frames of the transposed size and pixel aspect.
    bool TurnedAQuarter(const Json& stream)
    {
        const Json& sideData = Field(stream, "side_data_list");
        if (!sideData.is_array())
            return false;
        for (const Json& entry : sideData) {
            const Json& rotation = Field(entry, "rotation");
            if (Text(entry, "side_data_type") == "Display Matrix" && rotation.is_number())
                return std::fmod(std::abs(std::round(rotation.get<double>())), 180.0) == 90.0;
        }
        return false;
    }

    // ffprobe's whole answer about streams, format and pixel formats.
    Json RunProbe(const std::string& path)
    {
        ChildPipe probe({ "ffprobe", "-hide_banner", "-loglevel", "error", "-print_format", "json",
                            "-show_format", "-show_streams", "-show_pixel_formats", "file:" + path },
            "to read " + Quoted(path));
        const std::string answer = probe.ReadAll();
        if (!probe.Finish())
            throw InputError("cannot read " + Quoted(path) + ": " + probe.Message());
        Json json = Json::parse(answer, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            throw InputError("cannot read " + Quoted(path) + ": ffprobe gave no description of it");
        return json;
    }

    // The side data of the stream's first frame as ffprobe decodes it; null
    // when it cannot (the movie's own probe has said what it could).
    Json FirstFrameSideData(const std::string& path, int32_t stream)
    {
        ChildPipe probe({ "ffprobe", "-hide_banner", "-loglevel", "error", "-print_format", "json",
                            "-select_streams", std::to_string(stream), "-read_intervals", "%+#1",
                            "-show_entries", "frame=side_data_list:frame_side_data", "file:" + path },
            "to read " + Quoted(path));
        const std::string answer = probe.ReadAll();
        if (!probe.Finish())
            return nullptr;
        const Json json = Json::parse(answer, nullptr, false);
        const Json& frames = Field(json, "frames");
        return frames.is_array() && !frames.empty() ? Field(frames[0], "side_data_list") : Json();
    }

    // A PQ or HLG stream's mastering display and light levels: from the
    // stream's side data (as MP4 and Matroska can hold them), else from the
    // first frame's, where HEVC and AV1 carry them.
    HdrMetadata ReadStreamHdr(const std::string& path, const Json& stream, int32_t index)
    {
        HdrMetadata hdr = ReadHdrMetadata(Field(stream, "side_data_list"));
        if (!hdr.mastering || !hdr.light) {
            const HdrMetadata frame = ReadHdrMetadata(FirstFrameSideData(path, index));
            if (!hdr.mastering)
                hdr.mastering = frame.mastering;
            if (!hdr.light)
                hdr.light = frame.light;
        }
        return hdr;
    }

    void AppendNote(SourceInfo& info, const std::string& line)
    {
        info.note += (info.note.empty() ? "" : "; ") + line;
    }

    const Json* FirstVideoStream(const Json& probe)
    {
        const auto streams = probe.find("streams");
        if (streams == probe.end() || !streams->is_array())
            return nullptr;
        for (const Json& stream : *streams) {
            // A cover picture is a video stream of one frame, not the movie.
            const bool cover = Field(stream, "disposition").is_object()
                && Whole(Field(stream, "disposition"), "attached_pic") != 0;
            if (Text(stream, "codec_type") == "video" && !cover)
                return &stream;
        }
        return nullptr;
    }

    // Largest component depth and alpha of a pixel format, and whether it
    // holds no YUV (RGB, a palette or grey, with or without alpha).
    void ReadPixelFormat(const Json& probe, const std::string& name, SourceInfo& info, bool& rgb)
    {
        int64_t bits = 8;
        rgb = false;
        const auto formats = probe.find("pixel_formats");
        if (formats == probe.end() || !formats->is_array())
            return;
        for (const Json& format : *formats) {
            if (Text(format, "name") != name)
                continue;
            if (const auto components = format.find("components"); components != format.end()) {
                for (const Json& component : *components)
                    bits = std::max(bits, Whole(component, "bit_depth"));
            }
            // Palette and grey samples take no matrix either: they decode as
            // RGB does, at their own depth.
            if (const auto flags = format.find("flags"); flags != format.end()) {
                info.alpha = Whole(*flags, "alpha") != 0;
                rgb = Whole(*flags, "rgb") != 0 || Whole(*flags, "palette") != 0;
            }
            rgb = rgb || Whole(format, "nb_components") <= 2;
        }
        info.depth = bits <= 8 ? Depth::Bits8 : bits <= 16 ? Depth::Bits16 : Depth::Float;
    }

    // The matrix name the scale filter takes for a stream's matrix tag.
    std::string ScaleMatrix(const std::string& matrix)
    {
        if (matrix == "bt709" || matrix == "fcc" || matrix == "smpte240m")
            return matrix;
        if (matrix == "smpte170m" || matrix == "bt470bg")
            return "bt601";
        if (matrix == "bt2020nc" || matrix == "bt2020c")
            return "bt2020";
        return "";
    }

    bool Known(const std::string& tag) { return !tag.empty() && tag != "unknown" && tag != "reserved"; }

    // The input's colour tags; what is missing is taken from its coded size
    // (a phone's SD clip turned upright is still SD): HD (1280 wide or
    // more, or over 576 rows) as BT.709, SD as BT.601.
    void ReadColour(const Json& stream, const std::string& pixelFormat, bool rgb, MovieLayout& layout)
    {
        SourceInfo& info = layout.info;
        ColourTags& colour = info.colour;
        colour.primaries = Text(stream, "color_primaries");
        colour.transfer = Text(stream, "color_transfer");
        colour.matrix = Text(stream, "color_space");
        colour.range = Text(stream, "color_range");
        const int64_t width = Whole(stream, "width");
        const int64_t height = Whole(stream, "height");
        const bool hd = width >= 1280 || height > 576;
        const bool pal = !hd && height > 480;
        const auto fill = [&](std::string& tag, const char* assumed) {
            if (!Known(tag)) {
                tag = assumed;
                colour.assumed = true;
            }
        };
        if (rgb) {
            // RGB needs no matrix; full range unless it says otherwise.
            fill(colour.range, "pc");
            if (!Known(colour.matrix))
                colour.matrix = "gbr";
        } else {
            fill(colour.matrix, hd ? "bt709" : pal ? "bt470bg" : "smpte170m");
            // The "j" formats are full-range YUV by definition.
            fill(colour.range, pixelFormat.rfind("yuvj", 0) == 0 ? "pc" : "tv");
        }
        fill(colour.primaries, hd ? "bt709" : pal ? "bt470bg" : "smpte170m");
        fill(colour.transfer, hd ? "bt709" : "smpte170m");

        layout.toRgb = "scale=in_range=" + std::string(colour.range == "pc" ? "pc" : "tv") + ":out_range=pc";
        if (const std::string matrix = ScaleMatrix(colour.matrix); !rgb && !matrix.empty())
            layout.toRgb += ":in_color_matrix=" + matrix;
        // The scaler's default conversion: within a code value of the exact
        // one on flat colour, and over twice as fast for 8-bit frames as its
        // exact-rounding mode, which would hold a render back to its speed.
    }

    // Share of the steps between frames that must keep one step for the
    // movie to count as constant-rate: a clip with a frame lost here and
    // there keeps its rate, a phone's variable one does not.
    constexpr double kConstantShare = 0.9;

    // The frame rate: the nominal one when most steps between frames keep
    // it (within a tick of the time base, which containers with coarse
    // clocks need), else the step most frames keep where most do; otherwise
    // the movie is variable-rate and rendered at its average.
    void ReadRate(const Json& stream, const MovieIndex& index, MovieLayout& layout)
    {
        SourceInfo& info = layout.info;
        Fraction nominal = ReadFraction(Field(stream, "r_frame_rate"), '/');
        if (nominal.num == 0)
            nominal = ReadFraction(Field(stream, "avg_frame_rate"), '/');
        const std::vector<int64_t>& pts = index.pts;
        const double ticksPerSecond = double(index.timeBaseDen) / double(index.timeBaseNum);
        const auto share = [&](double step) {
            const double slack = std::max(1.0, 0.005 * step);
            size_t kept = 0;
            for (size_t i = 1; i < pts.size(); ++i)
                kept += std::abs(double(pts[i] - pts[i - 1]) - step) <= slack ? size_t(1) : size_t(0);
            return double(kept) / double(pts.size() - 1);
        };
        const auto setRate = [&](int64_t num, int64_t den) {
            if (num > 0 && num <= INT32_MAX && den <= INT32_MAX) {
                info.rateNum = int32_t(num);
                info.rateDen = uint32_t(den);
            } else if (num > 0) {
                const IntegerPair rate = RateFraction(double(num) / double(den));
                info.rateNum = rate.first;
                info.rateDen = uint32_t(rate.second);
            }
        };
        if (pts.size() >= 2 && index.timed) {
            if (nominal.num > 0
                && share(ticksPerSecond * double(nominal.den) / double(nominal.num)) >= kConstantShare)
                return setRate(nominal.num, nominal.den);
            std::map<int64_t, size_t> steps;
            for (size_t i = 1; i < pts.size(); ++i)
                ++steps[pts[i] - pts[i - 1]];
            const auto most = std::max_element(
                steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            if (most->first > 0 && share(double(most->first)) >= kConstantShare) {
                const IntegerPair rate = RateFraction(ticksPerSecond / double(most->first));
                return setRate(rate.first, rate.second);
            }
            const double seconds = double(pts.back() - pts.front()) / ticksPerSecond;
            if (seconds > 0.0) {
                const IntegerPair average = RateFraction(double(pts.size() - 1) / seconds);
                info.rateNum = average.first;
                info.rateDen = uint32_t(average.second);
                info.variableRate = true;
                AppendNote(info,
                    Quoted(info.path) + " has a variable frame rate; "
                        + RenderedAtItsAverage(info.rateNum, info.rateDen) + kWithSoundFromFirstFrame);
                return;
            }
        }
        setRate(nominal.num, nominal.den);
    }

    // The seconds of a Matroska duration tag, "HH:MM:SS.nnnnnnnnn"; none
    // for another text.
    std::optional<double> ClockSeconds(const std::string& text)
    {
        const std::vector<std::string_view> parts = SplitAt(text, ':');
        if (parts.size() != 3)
            return std::nullopt;
        const std::optional<int64_t> hours = ReadInteger(parts[0]);
        const std::optional<int64_t> minutes = ReadInteger(parts[1]);
        const std::string last(parts[2]);
        char* end = nullptr;
        const double seconds = std::strtod(last.c_str(), &end);
        if (!hours || !minutes || last.empty() || *end != '\0' || !std::isfinite(seconds))
            return std::nullopt;
        return double(*hours) * 3600.0 + double(*minutes) * 60.0 + seconds;
    }

    // A file that holds fewer frames than its header lists (a truncated
    // MP4's index lists every frame that was written) is rendered as far
    // as its frames decode, and says so. Matroska lists no count of its
    // own (mkvmerge's NUMBER_OF_FRAMES tag stands for one), but the video
    // stream's DURATION tag, written at its start, still tells a file cut
    // short by more than a few frames.
    void NoteCutShort(const Json& stream, const MovieIndex& index, SourceInfo& info)
    {
        const Json& tags = Field(stream, "tags");
        int64_t listed = Whole(stream, "nb_frames") - index.discarded;
        if (listed <= 0 && tags.is_object())
            listed = ReadInteger(Text(tags, "NUMBER_OF_FRAMES")).value_or(0);
        const int64_t frames = index.Frames();
        std::string lasts;
        if (listed <= frames && index.timed && tags.is_object() && frames >= 2) {
            const double tick = double(index.timeBaseNum) / double(index.timeBaseDen);
            const double step = double(index.pts.back() - index.pts.front()) * tick / double(frames - 1);
            const double held = double(index.pts.back() - index.pts.front()) * tick + step;
            // The last frame may last as long as the longest step, or
            // longer: only more than twice that, and half a second, is a
            // cut.
            int64_t longest = 0;
            for (size_t i = 1; i < index.pts.size(); ++i)
                longest = std::max(longest, index.pts[i] - index.pts[i - 1]);
            const double slack = std::max({ 0.5, 3.0 * step, 2.0 * double(longest) * tick });
            const std::optional<double> claimed = ClockSeconds(Text(tags, "DURATION"));
            if (claimed && *claimed > held + slack) {
                char text[96];
                std::snprintf(text, sizeof text, ", %.2f s of the %.2f s its header lists", held, *claimed);
                lasts = text;
            }
        }
        if (!index.cutShort && listed <= frames && lasts.empty())
            return;
        std::string line = Quoted(info.path) + (index.cutShort || !lasts.empty() ? " is cut short: it" : "")
            + " holds " + std::to_string(frames) + " frames that decode" + lasts;
        if (listed > frames)
            line += " of the " + std::to_string(listed) + " its header lists";
        if (!index.cutShort && lasts.empty())
            line += "; the others are damaged or missing";
        AppendNote(info, line);
    }

    // The layout of the probe's first video stream, all but what only the
    // index tells; found is set to that stream's description. A piped movie
    // cannot be probed again: its description holds the HDR metadata of its
    // stream and first frame in one list.
    MovieLayout LayoutOf(const Json& probe, const std::string& path, bool piped, Json& found)
    {
        const Json* first = FirstVideoStream(probe);
        if (!first)
            throw InputError("cannot use " + Quoted(path) + ": it has no video stream");
        const Json& stream = *first;

        MovieLayout layout;
        SourceInfo& info = layout.info;
        info.path = path;
        info.still = false;
        layout.streamIndex = int32_t(Whole(stream, "index"));
        const bool turned = TurnedAQuarter(stream);
        const int64_t width = Whole(stream, turned ? "height" : "width");
        const int64_t height = Whole(stream, turned ? "width" : "height");
        if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
            throw InputError("cannot use " + Quoted(path) + ": its video stream has no frame size");
        info.width = int32_t(width);
        info.height = int32_t(height);
        // Four frames in flight, each with its decoded samples (up to 8 bytes a
        // pixel) and its input and output worlds (up to 16 each).
        RequireMemory(path == "-" ? Quoted(path) : "the movie " + Quoted(path),
            std::to_string(width) + "x" + std::to_string(height),
            double(width) * double(height) * 4.0 * (8.0 + 2.0 * 16.0));

        const std::string pixelFormat = Text(stream, "pix_fmt");
        bool rgb = false;
        ReadPixelFormat(probe, pixelFormat, info, rgb);
        const std::string codec = Text(stream, "codec_name");
        if (codec == "vp8" || codec == "vp9") {
            std::string alphaMode;
            if (const auto tags = stream.find("tags"); tags != stream.end())
                for (const auto& [key, value] : tags->items())
                    if ((key == "alpha_mode" || key == "ALPHA_MODE") && value.is_string())
                        alphaMode = value.get<std::string>();
            if (alphaMode == "1") {
                info.alpha = true;
                layout.decoder = codec == "vp8" ? "libvpx" : "libvpx-vp9";
            }
        }
        ReadColour(stream, pixelFormat, rgb, layout);
        layout.rgb = rgb;
        ColourTags& colour = info.colour;
        if (colour.transfer == "smpte2084" || colour.transfer == "arib-std-b67")
            colour.hdr = piped ? ReadHdrMetadata(Field(stream, "side_data_list"))
                               : ReadStreamHdr(path, stream, layout.streamIndex);
        if (colour.matrix == "bt2020c")
            AppendNote(info,
                Quoted(path)
                    + " uses the constant-luminance BT.2020 matrix (bt2020c), which is read as the "
                      "non-constant one: strong colours come out shifted, and a movie is tagged bt2020nc");
        info.fields = ReadFieldOrder(stream);
        info.timecode = ReadTimecode(probe, stream);
        if (pixelFormat == "gbrpf32le" || pixelFormat == "gbrapf32le")
            layout.floatFormat = pixelFormat;

        if (const Fraction aspect = ReadFraction(Field(stream, "sample_aspect_ratio"), ':');
            aspect.num > 0 && aspect.num <= INT32_MAX && aspect.den <= INT32_MAX) {
            info.aspectNum = int32_t(turned ? aspect.den : aspect.num);
            info.aspectDen = uint32_t(turned ? aspect.num : aspect.den);
        }

        if (const auto streams = probe.find("streams"); streams != probe.end())
            for (const Json& other : *streams)
                if (Text(other, "codec_type") == "audio")
                    info.audio.push_back({ int32_t(Whole(other, "index")), Text(other, "codec_name"),
                        int32_t(Whole(other, "sample_rate")), int32_t(Whole(other, "channels")) });
        found = stream;
        return layout;
    }
} // namespace

// What the index still to be read needs of the stream probe's answer.
struct MovieProbe::Packets {
    std::unique_ptr<ChildPipe> indexer;
    std::optional<MovieIndex> saved; // read from a saved index instead
    Json stream;
};

MovieProbe::MovieProbe(const std::string& path, const std::string& savedIndex)
    : packets_(std::make_unique<Packets>())
{
    if (!savedIndex.empty())
        packets_->saved = LoadMovieIndex(path, savedIndex);
    if (!packets_->saved)
        packets_->indexer = StartIndexing(path);
    const Json probe = RunProbe(path);
    layout_ = LayoutOf(probe, path, false, packets_->stream);
}

MovieLayout PipedMovieLayout(const std::string& description, const std::string& path)
{
    const Json probe = Json::parse(description, nullptr, false);
    if (probe.is_discarded() || !probe.is_object())
        throw InputError("cannot read " + Quoted(path) + ": the decoder gave no description of it");
    Json stream;
    MovieLayout layout = LayoutOf(probe, path, true, stream);
    SourceInfo& info = layout.info;
    info.streamed = true;
    info.firstFrame = 0;
    info.frameCount = kStreamedFrames;
    // No frame has a time yet: the rate is the one the stream names.
    layout.index.timed = false;
    ReadRate(stream, layout.index, layout);
    return layout;
}

MovieProbe::~MovieProbe() = default;

MovieLayout MovieProbe::Finish()
{
    MovieLayout layout = std::move(layout_);
    SourceInfo& info = layout.info;
    const std::string& path = info.path;
    layout.index = packets_->saved ? std::move(*packets_->saved) : ReadMovieIndex(*packets_->indexer, path);
    const MovieIndex& index = layout.index;
    if (index.pts.empty())
        throw InputError("cannot use " + Quoted(path) + ": its video stream holds no frames that decode");
    info.frameCount = index.Frames();
    info.firstFrame = 0;
    ReadRate(packets_->stream, index, layout);
    NoteCutShort(packets_->stream, index, info);
    if (index.timed) {
        info.frameSeconds.reserve(index.pts.size());
        for (int32_t frame = 0; frame < index.Frames(); ++frame)
            info.frameSeconds.push_back(index.Seconds(frame));
        info.startSeconds = info.frameSeconds.front();
        info.frameTicks = index.pts;
        info.tickNum = index.timeBaseNum;
        info.tickDen = index.timeBaseDen;
    }
    packets_.reset();
    return layout;
}

} // namespace ornavel::cli
