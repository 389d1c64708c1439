#include "VideoCodecs.h"

#include "CliError.h"
#include "TextHelpers.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ornavel::cli {

namespace {
    enum class PresetKind { None, Names, Number };

    // One codec as ffmpeg is asked for it. Up to eight containers, unused
    // places empty.
    struct CodecEntry {
        VideoCodec codec;
        const char* name;
        const char* encoder;
        const char* help;
        std::array<const char*, 8> containers;
        const char* pixelFormat8; // from 8-bit renders
        const char* pixelFormatDeep; // from 16-bit and float renders
        int32_t deepBits; // bits per sample of pixelFormatDeep
        bool alpha8; // pixelFormat8 keeps alpha
        bool alphaDeep; // pixelFormatDeep keeps alpha
        bool yuv; // converted from RGB with the BT.709 matrix; else RGB stored as it is
        bool evenSize; // chroma halved in both directions: needs even sizes
        int32_t crfLow, crfHigh, crfDefault; // crfHigh < crfLow: takes no --crf
        PresetKind presetKind;
        const char* presetDefault;
        std::array<const char*, 8> extra; // further output arguments
    };

    // The lossy encoders left to themselves size their threads by the CPUs
    // the process may use, and their frames follow: the same render on a
    // laptop, a cluster node and under CPU binding would differ. Each is
    // given fixed threads instead, enough to keep 15 cores busy:
    //  - x264: 16 frame threads and 4 lookahead threads (its own default
    //    is 1.5 threads a CPU, the lookahead's a quarter of them);
    //  - x265: 3 frame threads, and a lookahead cost estimate in one slice,
    //    since its slices follow the size of the thread pool; the pool's
    //    own size (the rows in flight) leaves the frames unchanged;
    //  - VP9: 8 threads (libvpx's frames follow the count, tiles and rows);
    //  - AV1: SVT-AV1's frames are the same at every thread count, and
    //    ProRes and FFV1 cut every frame into fixed slices: nothing to fix.

    const CodecEntry kCodecs[] = {
        { VideoCodec::H264, "h264", "libx264",
            "H.264 (libx264), 8-bit 4:2:0 at every depth, plays everywhere",
            { "mp4", "mov", "mkv", "m4v", "ts", "avi", "nut" }, "yuv420p", "yuv420p", 8, false, false, true,
            true, 0, 51, 18, PresetKind::Names, "medium",
            { "-x264-params", "threads=16:lookahead-threads=4" } },
        { VideoCodec::Hevc, "hevc", "libx265", "HEVC (libx265), 4:2:0, Main 10 from --depth 16 or float",
            { "mp4", "mov", "mkv", "m4v", "ts", "nut" }, "yuv420p", "yuv420p10le", 10, false, false, true,
            true, 0, 51, 22, PresetKind::Names, "medium",
            { "-x265-params", "log-level=error:frame-threads=3:lookahead-slices=0" } },
        { VideoCodec::ProRes, "prores", "prores_ks",
            "ProRes 4444 (prores_ks) with alpha, 4444 XQ from --depth 16 or float", { "mov", "mkv", "nut" },
            "yuva444p10le", "yuva444p10le", 10, true, true, true, false, 1, 0, 0, PresetKind::None, "",
            { "-vendor", "apl0" } },
        { VideoCodec::Ffv1, "ffv1", "ffv1", "FFV1, lossless RGB with alpha, 16-bit from --depth 16 or float",
            { "mkv", "nut" }, "bgra", "rgba64le", 16, true, true, false, false, 1, 0, 0, PresetKind::None, "",
            { "-level", "3", "-g", "1", "-slices", "16", "-slicecrc", "1" } },
        { VideoCodec::Vp9, "vp9", "libvpx-vp9",
            "VP9 (libvpx), 8-bit with alpha, 10-bit without from --depth 16 or float",
            { "webm", "mkv", "mp4", "nut" }, "yuva420p", "yuv420p10le", 10, true, false, true, false, 0, 63,
            30, PresetKind::None, "", { "-b:v", "0", "-row-mt", "1", "-threads:v", "8" } },
        { VideoCodec::Av1, "av1", "libsvtav1", "AV1 (SVT-AV1), 4:2:0, 10-bit from --depth 16 or float",
            { "webm", "mkv", "mp4", "nut" }, "yuv420p", "yuv420p10le", 10, false, false, true, true, 0, 63,
            32, PresetKind::Number, "8", {} },
    };

    const CodecEntry& EntryOf(VideoCodec codec)
    {
        for (const CodecEntry& entry : kCodecs)
            if (entry.codec == codec)
                return entry;
        throw InputError("unknown video codec");
    }

    struct ContainerEntry {
        const char* name; // as the extension names it
        const char* muxer; // ffmpeg's name
        VideoCodec usual; // without --video-codec
        const char* audioEncoder; // for input audio the container cannot take as it is
        std::array<const char*, 12> audioTaken; // audio codecs copied as they are
        // Its muxer writes on a pipe, never going back (mp4, mov and m4v
        // fragmented); an AVI's header and index are written at its end.
        bool toPipe = true;
        bool toFile = true; // written to files under its extension
        bool frameTimes = true; // keeps each frame's own time (AVI holds one rate)
    };

    const ContainerEntry kContainers[] = {
        { "mp4", "mp4", VideoCodec::H264, "aac", { "aac", "mp3", "ac3", "eac3", "alac" } },
        { "mov", "mov", VideoCodec::ProRes, "aac",
            { "aac", "mp3", "ac3", "eac3", "alac", "pcm_s16le", "pcm_s16be", "pcm_s24le", "pcm_s24be",
                "pcm_s32le", "pcm_f32le" } },
        { "webm", "webm", VideoCodec::Vp9, "libopus", { "opus", "vorbis" } },
        { "mkv", "matroska", VideoCodec::H264, "flac",
            { "aac", "mp3", "ac3", "eac3", "alac", "opus", "vorbis", "flac", "pcm_s16le", "pcm_s24le",
                "pcm_s32le", "pcm_f32le" } },
        // An MP4 file under the name some players and stores look for.
        { "m4v", "mp4", VideoCodec::H264, "aac", { "aac", "ac3", "eac3", "alac" } },
        { "ts", "mpegts", VideoCodec::H264, "aac", { "aac", "mp3", "ac3", "eac3", "opus" } },
        // Audio it cannot take as it is becomes 16-bit PCM, which every
        // player of the container reads and which keeps the cut exact.
        { "avi", "avi", VideoCodec::H264, "pcm_s16le", { "mp3", "ac3", "pcm_s16le", "pcm_s24le" }, false,
            true, false },
        // ffmpeg's own container, which its tools read from a pipe: for
        // standard output only.
        { "nut", "nut", VideoCodec::H264, "flac",
            { "aac", "mp3", "ac3", "eac3", "alac", "opus", "vorbis", "flac", "pcm_s16le", "pcm_s24le",
                "pcm_s32le", "pcm_f32le" },
            true, false },
    };

    const ContainerEntry& ContainerOf(const std::string& container)
    {
        for (const ContainerEntry& entry : kContainers)
            if (container == entry.name)
                return entry;
        throw InputError("\"" + container + "\" is not a movie container (" + MovieContainerList(", ") + ")");
    }

    bool Holds(const CodecEntry& entry, const std::string& container)
    {
        return std::any_of(entry.containers.begin(), entry.containers.end(),
            [&](const char* name) { return name && container == name; });
    }

    // The containers of a file name (toPipe false) or of --format that hold
    // the codec.
    std::string ContainerList(const CodecEntry& entry, bool toPipe = false)
    {
        std::string list;
        for (const char* name : entry.containers) {
            if (!name || !(toPipe ? ContainerOf(name).toPipe : ContainerOf(name).toFile))
                continue;
            list += list.empty() ? (toPipe ? "" : ".") : (toPipe ? ", " : ", .");
            list += name;
        }
        return list;
    }

    constexpr std::array<const char*, 10> kPresetNames = { "ultrafast", "superfast", "veryfast", "faster",
        "fast", "medium", "slow", "slower", "veryslow", "placebo" };

    std::string ReadPreset(const CodecEntry& entry, const std::string& preset)
    {
        const std::string codec = entry.name;
        switch (entry.presetKind) {
        case PresetKind::None:
            throw InputError("--preset: " + codec + " takes no preset");
        case PresetKind::Names:
            if (std::find_if(kPresetNames.begin(), kPresetNames.end(),
                    [&](const char* name) { return preset == name; })
                == kPresetNames.end())
                throw InputError("--preset: " + codec
                    + " takes ultrafast, superfast, veryfast, faster, fast, "
                      "medium, slow, slower, veryslow or placebo, not \""
                    + preset + "\"");
            return preset;
        case PresetKind::Number: {
            const std::optional<int64_t> number = ReadInteger(preset);
            if (!number || *number < 0 || *number > 13)
                throw InputError("--preset: " + codec
                    + " takes a number from 0 (slowest) to 13 (fastest), not \"" + preset + "\"");
            return std::to_string(*number);
        }
        }
        return preset;
    }

    // The encoders that write a mastering display and light levels into
    // the stream, as SEI messages (x264, x265) or metadata OBUs (SVT-AV1),
    // each through its parameter list: x264 and x265 take them in their own
    // units (G, B, R and the white point in 0.00002, luminance in 0.0001
    // cd/m2), SVT-AV1 as the values themselves.
    struct HdrParameterNames {
        VideoCodec codec;
        const char* option; // ffmpeg's option for the encoder's parameters
        const char* mastering;
        const char* light;
        bool decimal;
    };
    constexpr HdrParameterNames kHdrParameters[] = {
        { VideoCodec::H264, "-x264-params", "mastering-display=", "cll=", false },
        { VideoCodec::Hevc, "-x265-params", "master-display=", "max-cll=", false },
        { VideoCodec::Av1, "-svtav1-params", "mastering-display=", "content-light=", true },
    };

    const HdrParameterNames* HdrParametersOf(VideoCodec codec)
    {
        for (const HdrParameterNames& names : kHdrParameters)
            if (names.codec == codec)
                return &names;
        return nullptr;
    }

    bool KeepsHdrMetadata(VideoCodec codec) { return HdrParametersOf(codec) != nullptr; }

    // The parameters, joined by ":", appended to the ones args already give
    // the encoder or given anew.
    void AddHdrParameters(
        const HdrParameterNames& names, const HdrMetadata& hdr, std::vector<std::string>& args)
    {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) of a
        // literal put before a temporary string.
        const auto pair = [&](std::string& text, const char* name, uint32_t first, uint32_t second,
                              uint32_t unit) {
            const auto value = [&](uint32_t units) {
                return names.decimal ? ExactDecimal(units, unit) : std::to_string(units);
            };
            text.append(name).append("(").append(value(first)).append(",").append(value(second)).append(")");
        };
        std::vector<std::string> parameters;
        if (const std::optional<MasteringDisplay>& display = hdr.mastering) {
            std::string text = names.mastering;
            for (const auto& [name, point] :
                { std::pair { "G", display->green }, std::pair { "B", display->blue },
                    std::pair { "R", display->red }, std::pair { "WP", display->white } })
                pair(text, name, point.x, point.y, 50000);
            pair(text, "L", display->maxLuminance, display->minLuminance, 10000);
            parameters.push_back(text);
        }
        if (const std::optional<ContentLight>& light = hdr.light) {
            std::string text = names.light;
            parameters.push_back(text.append(std::to_string(light->maxCll))
                                     .append(",")
                                     .append(std::to_string(light->maxFall)));
        }
        const std::string joined = JoinedList(parameters, ":");
        const auto given = std::find(args.begin(), args.end(), names.option);
        if (given != args.end() && given + 1 != args.end())
            *(given + 1) += ":" + joined;
        else
            args.insert(args.end(), { names.option, joined });
    }
} // namespace

namespace {
    // The names of the containers that pass, each after prefix, with the
    // separator between each two.
    template <typename Pass>
    std::string ContainerNames(std::string_view separator, std::string_view prefix, Pass pass)
    {
        std::string list;
        for (const ContainerEntry& entry : kContainers)
            if (pass(entry))
                list.append(list.empty() ? "" : separator).append(prefix).append(entry.name);
        return list;
    }
} // namespace

std::string MovieContainerList(std::string_view separator)
{
    return ContainerNames(separator, "", [](const ContainerEntry& entry) { return entry.toFile; });
}

std::string FrameTimesContainerList(std::string_view separator)
{
    return ContainerNames(
        separator, ".", [](const ContainerEntry& entry) { return entry.frameTimes && entry.toFile; });
}

std::string StreamContainerList(std::string_view separator)
{
    return ContainerNames(separator, "", [](const ContainerEntry& entry) { return entry.toPipe; });
}

bool WritesToPipe(const std::string& container)
{
    return std::any_of(std::begin(kContainers), std::end(kContainers),
        [&](const ContainerEntry& entry) { return container == entry.name && entry.toPipe; });
}

std::string_view VideoCodecName(VideoCodec codec) { return EntryOf(codec).name; }

VideoCodec ReadVideoCodec(std::string_view text, std::string_view option)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string names;
    for (const CodecEntry& entry : kCodecs) {
        if (lower == entry.name)
            return entry.codec;
        names += names.empty() ? "" : ", ";
        names += entry.name;
    }
    throw InputError(std::string(option) + ": unknown codec \"" + std::string(text) + "\" (" + names + ")");
}

std::string VideoCodecHelp()
{
    std::string help;
    for (const CodecEntry& entry : kCodecs)
        help += std::string("\n  ") + entry.name + ": " + entry.help + "; in " + ContainerList(entry);
    return help;
}

VideoEncoding ChooseVideoEncoding(const std::string& container, const EncoderChoice& choice,
    minihost::Depth depth, const MovieColour& colour, bool toPipe)
{
    const ContainerEntry& box = ContainerOf(container);
    const CodecEntry& entry = EntryOf(choice.codec.value_or(box.usual));
    if (!Holds(entry, container) && toPipe)
        throw InputError(std::string("--video-codec: --format ") + container + " cannot hold " + entry.name
            + "; --format " + ContainerList(entry, true) + " can, or choose another codec");
    if (!Holds(entry, container))
        throw InputError(std::string("--video-codec: .") + container + " cannot hold " + entry.name
            + "; name the output " + ContainerList(entry) + " or choose another codec");

    const bool deep = depth != minihost::Depth::Bits8;
    VideoEncoding encoding;
    encoding.codec = entry.codec;
    encoding.container = container;
    encoding.muxer = box.muxer;
    encoding.keepsFrameTimes = box.frameTimes;
    encoding.keepsAlpha = deep ? entry.alphaDeep : entry.alpha8;
    encoding.bitsPerSample = deep ? entry.deepBits : 8;
    encoding.evenSize = entry.evenSize;
    encoding.colour = colour;
    if (!entry.yuv) {
        encoding.colour.matrix = "gbr";
        encoding.colour.range = "pc";
    }
    const MovieColour& stored = encoding.colour;
    const std::string pixelFormat = deep ? entry.pixelFormatDeep : entry.pixelFormat8;

    std::vector<std::string>& args = encoding.arguments;
    args = { "-c:v", entry.encoder };
    encoding.yuv420Frames = entry.yuv && pixelFormat == "yuv420p";
    encoding.bgraFrames = pixelFormat == "bgra";
    // The conversion to the stored pixel format, with the matrix and range
    // the tags below name; a 4:2:0 frame with an odd edge gets one more
    // black row or column. Frames the renderer converted need none.
    std::string filter;
    if (entry.evenSize && !encoding.yuv420Frames)
        filter = "pad=ceil(iw/2)*2:ceil(ih/2)*2,";
    if (entry.yuv && !encoding.yuv420Frames)
        filter += "scale=out_color_matrix=" + ScaleMatrixName(stored.matrix) + ":out_range=" + stored.range
            + ":flags=bicubic+accurate_rnd+full_chroma_int,";
    // The tags go on the frames as well as on the stream: some encoders
    // take them only from the frames.
    filter += "format=" + pixelFormat + ",setparams=color_primaries=" + stored.primaries
        + ":color_trc=" + stored.transfer + ":colorspace=" + stored.matrix + ":range=" + stored.range;
    args.insert(args.end(), { "-vf", filter, "-pix_fmt", pixelFormat });
    args.insert(args.end(),
        { "-color_primaries", stored.primaries, "-color_trc", stored.transfer, "-colorspace",
            entry.yuv ? stored.matrix : "rgb", "-color_range", stored.range });

    if (entry.crfHigh >= entry.crfLow) {
        const int32_t crf = choice.crf.value_or(entry.crfDefault);
        if (crf < entry.crfLow || crf > entry.crfHigh)
            throw InputError("--crf: " + std::string(entry.name) + " takes " + std::to_string(entry.crfLow)
                + " to " + std::to_string(entry.crfHigh) + ", not " + std::to_string(crf));
        args.insert(args.end(), { "-crf", std::to_string(crf) });
    } else if (choice.crf) {
        throw InputError("--crf: " + std::string(entry.name) + " takes no quality factor");
    }
    if (!choice.preset.empty())
        args.insert(args.end(), { "-preset", ReadPreset(entry, choice.preset) });
    else if (entry.presetKind != PresetKind::None)
        args.insert(args.end(), { "-preset", entry.presetDefault });

    if (entry.codec == VideoCodec::ProRes)
        args.insert(args.end(), { "-profile:v", deep ? "4444xq" : "4444" });
    if (entry.codec == VideoCodec::Hevc && (container == "mp4" || container == "mov" || container == "m4v"))
        args.insert(args.end(), { "-tag:v", "hvc1" }); // the tag players look for in mp4 and mov
    for (const char* extra : entry.extra)
        if (extra)
            args.emplace_back(extra);
    if (const HdrParameterNames* names = HdrParametersOf(entry.codec); names && !stored.hdr.empty())
        AddHdrParameters(*names, stored.hdr, args);
    // A file's index goes before its samples; on a pipe, which cannot go
    // back, the movie is written as fragments after an empty index.
    if (container == "mp4" || container == "mov" || container == "m4v")
        args.insert(args.end(),
            { "-movflags", toPipe ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart" });
    return encoding;
}

std::string AlphaDroppedNote(const VideoEncoding& encoding)
{
    std::string keeping;
    for (const CodecEntry& entry : kCodecs) {
        if (!entry.alpha8 && !entry.alphaDeep)
            continue;
        keeping += keeping.empty() ? "" : ", ";
        keeping += std::string(entry.name) + (entry.alphaDeep ? "" : " at --depth 8");
    }
    const CodecEntry& entry = EntryOf(encoding.codec);
    const bool deep = encoding.bitsPerSample > 8 && entry.alpha8;
    return std::string(entry.name) + (deep ? " at " + std::to_string(encoding.bitsPerSample) + " bits" : "")
        + " keeps no alpha: the movie is opaque (" + keeping + " keep it)";
}

std::string EightBitNote(const VideoEncoding& encoding, bool renderedAt8)
{
    std::string keeping;
    for (const CodecEntry& entry : kCodecs) {
        if (entry.deepBits <= 8)
            continue;
        keeping += keeping.empty() ? "" : ", ";
        keeping += entry.name;
    }
    const std::string where = renderedAt8
        ? std::string("it is rendered at --depth 8")
        : "this " + std::string(EntryOf(encoding.codec).name) + " movie holds 8 bits a sample";
    return where
        + ": the movie is tagged as the input, so players show its brightness and colours as meant, but "
          "each sample keeps at most a quarter of the input's steps, which may show as bands in smooth "
          "gradients ("
        + keeping + " at --depth 16 keep 10 bits or more)";
}

std::string HdrMetadataNote(const VideoEncoding& encoding)
{
    const HdrMetadata& hdr = encoding.colour.hdr;
    if (hdr.empty() || KeepsHdrMetadata(encoding.codec))
        return "";
    std::string what;
    if (hdr.mastering)
        what = "mastering display (" + MasteringDisplayText(*hdr.mastering) + ")";
    if (hdr.light)
        what += (what.empty() ? "" : " and ") + std::string("light levels (") + ContentLightText(*hdr.light)
            + ")";
    std::string keeping;
    for (const CodecEntry& entry : kCodecs)
        if (KeepsHdrMetadata(entry.codec))
            keeping += (keeping.empty() ? "" : ", ") + std::string(entry.name);
    return "this " + std::string(EntryOf(encoding.codec).name) + " movie keeps the colour tags but not the "
        + what + ", which players use to fit its brightness to their screen (" + keeping + " keep them)";
}

std::string EvenSizeNote(const VideoEncoding& encoding, int32_t width, int32_t height)
{
    if (!encoding.evenSize || (width % 2 == 0 && height % 2 == 0))
        return "";
    const int32_t evenWidth = width + width % 2;
    const int32_t evenHeight = height + height % 2;
    std::string added = width % 2 ? "a column" : "";
    if (height % 2)
        added += std::string(added.empty() ? "" : " and ") + "a row";
    return std::string(EntryOf(encoding.codec).name) + " stores colour at half the size both ways and needs "
        + "an even size: the " + std::to_string(width) + "x" + std::to_string(height)
        + " render is written as a " + std::to_string(evenWidth) + "x" + std::to_string(evenHeight)
        + " movie, with " + added + " of black added";
}

std::string AudioEncoderFor(const std::string& container, const std::string& inputCodec)
{
    const ContainerEntry& box = ContainerOf(container);
    const bool taken = std::any_of(box.audioTaken.begin(), box.audioTaken.end(),
        [&](const char* name) { return name && inputCodec == name; });
    return taken ? "copy" : box.audioEncoder;
}

} // namespace ornavel::cli
