// What a movie says about its pictures besides their samples, from tiny
// clips made here by ffmpeg: HDR colour tags carried into the movies that
// hold them and converted with the input's own matrix, the note of an 8-bit
// movie of such an input, the matrix an untagged turned phone clip is read
// with, the timecode of the first rendered frame, interlaced input with and
// without --deinterlace, the even size a 4:2:0 movie needs, and the HDR10
// metadata carried into HEVC and AV1 movies and named in PNG files.
#include "ImageFile.h"
#include "PngChunks.h"
#include "RunProgram.h"
#include "StreamTags.h"
#include "Timecode.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace ornavel::cli::test {

namespace {
    void Ffmpeg(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "-hide_banner", "-loglevel", "error", "-nostdin", "-y" });
        const ProgramRun run = RunProgram("ffmpeg", args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }

    // ornavel render, which must succeed; what it said on its error output.
    std::string Render(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = { "render" };
        args.insert(args.end(), options.begin(), options.end());
        const ProgramRun run = RunOrnavel(args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run.err;
    }

    nlohmann::json Info(const std::string& input)
    {
        const ProgramRun run = RunOrnavel({ "info", "-i", input, "--json" });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return nlohmann::json::parse(run.out, nullptr, false);
    }

    // The first video stream as ffprobe reads it, with the timecode the
    // file holds for it (its own tag, a timecode track's or the container's).
    nlohmann::json Probe(const std::string& path)
    {
        const ProgramRun run = RunProgram("ffprobe",
            { "-v", "error", "-count_frames", "-show_entries",
                "stream=codec_type,pix_fmt,width,height,nb_read_frames,color_range,color_space,"
                "color_transfer,color_primaries,field_order:stream_tags=timecode:format_tags",
                "-of", "json", path });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        nlohmann::json all = nlohmann::json::parse(run.out);
        nlohmann::json video = all["streams"][0];
        std::string timecode;
        for (const auto& stream : all["streams"])
            if (stream.contains("tags") && stream["tags"].contains("timecode") && timecode.empty())
                timecode = stream["tags"]["timecode"];
        if (timecode.empty() && all["format"].contains("tags"))
            for (const auto& [key, value] : all["format"]["tags"].items())
                if (key == "timecode" || key == "TIMECODE")
                    timecode = value;
        video["timecode"] = timecode;
        return video;
    }

    // The middle pixel of the first frame as 10-bit Y, Cb, Cr codes.
    std::array<int, 3> MiddleYuv(const std::string& path)
    {
        const ProgramRun run = RunProgram("ffmpeg",
            { "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv444p16le",
                "-" });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const size_t plane = run.out.size() / 6;
        std::array<int, 3> codes {};
        for (size_t k = 0; k < 3 && plane > 0; ++k) {
            const size_t at = 2 * (k * plane + plane / 2);
            codes[k] = (uint8_t(run.out[at]) | (uint8_t(run.out[at + 1]) << 8)) >> 6;
        }
        return codes;
    }

    bool Holds(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
} // namespace

TEST(FootageTags, HdrTagsReachTenBitAndProResMoviesConvertedWithTheInputsMatrix)
{
    // One flat colour, 10-bit HEVC with the BT.2020 matrix, lossless: the
    // renderer reads it with that matrix and writes it back with it, so the
    // codes come back within a step; BT.709 either way would move them by
    // tens.
    ScratchFolder folder;
    struct Input {
        const char* name;
        const char* transfer;
        const char* words;
    };
    for (const Input& input :
        { Input { "pq.mkv", "smpte2084", "HDR, PQ" }, Input { "hlg.mkv", "arib-std-b67", "HDR, HLG" } }) {
        SCOPED_TRACE(input.name);
        const std::string clip = folder / input.name;
        Ffmpeg({ "-f", "lavfi", "-i", "color=c=0x3080C0:s=64x64:r=25", "-frames:v", "2", "-vf",
            "scale=out_color_matrix=bt2020:out_range=tv:flags=accurate_rnd+full_chroma_int,format="
            "yuv420p10le",
            "-c:v", "libx265", "-x265-params", "log-level=error:lossless=1", "-color_primaries", "bt2020",
            "-color_trc", input.transfer, "-colorspace", "bt2020nc", "-color_range", "tv", clip });
        const nlohmann::json info = Info(clip);
        EXPECT_EQ(info["colour"]["primaries"], "bt2020");
        EXPECT_EQ(info["colour"]["transfer"], input.transfer);
        EXPECT_EQ(info["colour"]["matrix"], "bt2020nc");
        EXPECT_EQ(info["colour"]["dynamicRange"], input.words);
        const ProgramRun text = RunOrnavel({ "info", "-i", clip });
        EXPECT_TRUE(Holds(text.out, std::string("transfer ") + input.transfer)) << text.out;
        EXPECT_TRUE(Holds(text.out, std::string("(") + input.words + ")")) << text.out;

        const std::array<int, 3> original = MiddleYuv(clip);
        struct Output {
            const char* name;
            std::vector<std::string> options;
            const char* pixelFormat;
            const char *matrix, *range; // RGB stores no matrix, at full range
        };
        const Output outputs[] = {
            { "hevc.mp4", { "--video-codec", "hevc", "--crf", "0" }, "yuv420p10le", "bt2020nc", "tv" },
            { "prores.mov", {}, "yuva444p12le", "bt2020nc", "tv" },
            { "vp9.webm", { "--crf", "0" }, "yuv420p10le", "bt2020nc", "tv" },
            { "ffv1.mkv", { "--video-codec", "ffv1" }, "gbrap16le", "gbr", "pc" },
        };
        for (const Output& output : outputs) {
            SCOPED_TRACE(output.name);
            const std::string movie = folder / output.name;
            std::vector<std::string> options = { "-i", clip, "-o", movie };
            options.insert(options.end(), output.options.begin(), output.options.end());
            EXPECT_EQ(Render(options), ""); // nothing is lost, nothing to say
            const nlohmann::json stream = Probe(movie);
            EXPECT_EQ(stream["pix_fmt"], output.pixelFormat);
            EXPECT_EQ(stream["color_primaries"], "bt2020");
            EXPECT_EQ(stream["color_transfer"], input.transfer);
            EXPECT_EQ(stream["color_space"], output.matrix);
            EXPECT_EQ(stream["color_range"], output.range);
            if (std::string(output.matrix) == "gbr")
                continue;
            const std::array<int, 3> back = MiddleYuv(movie);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(back[k], original[k], 1) << "channel " << k;
        }
    }
}

TEST(FootageTags, AnEightBitMovieOfHdrInputSaysWhatItLoses)
{
    ScratchFolder folder;
    const std::string clip = folder / "hlg.mkv";
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc2=s=64x64:r=25", "-frames:v", "2", "-c:v", "libx265",
        "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
        "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc", clip });
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        { "h264.mp4", {}, "this h264 movie holds 8 bits a sample" },
        { "eight.mov", { "--depth", "8" }, "it is rendered at --depth 8" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = { "-i", clip, "-o", folder / c.name };
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string said = Render(options);
        EXPECT_EQ(CountLines(said), 1) << said;
        for (const std::string& part : { std::string("is HDR (HLG"), std::string(c.says),
                 std::string("tagged as the input"), std::string("bands") })
            EXPECT_TRUE(Holds(said, part)) << said;
        const nlohmann::json stream = Probe(folder / c.name);
        EXPECT_EQ(stream["color_transfer"], "arib-std-b67");
        EXPECT_EQ(stream["color_space"], "bt2020nc");
    }
    // A PNG names the colour of the code values it holds (cICP), which not
    // every viewer reads; a TIFF sequence holds them with no tags at all.
    struct Image {
        const char* name;
        const char* frames;
        const char* says;
    };
    for (const Image& image : { Image { "still.png", "--frame", "the PNG names them in its cICP chunk" },
             Image { "s_%04d.tif", "--frames", "untagged" } }) {
        SCOPED_TRACE(image.name);
        const std::string said = Render({ "-i", clip, "-o", folder / image.name, image.frames,
            std::string(image.frames) == "--frame" ? "1" : "0-1" });
        EXPECT_EQ(CountLines(said), 1) << said;
        for (const char* part : { "is HDR (HLG) with bt2020 primaries", image.says, "washed out" })
            EXPECT_TRUE(Holds(said, part)) << said;
    }
}

namespace {
    // What x265 is told of the mastering display (G, B, R and the white
    // point in 0.00002, luminance in 0.0001 cd/m2) and the light levels of
    // the HDR10 clips made here, and the same as info shows them.
    constexpr const char* kMasterDisplay = "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,"
                                           "16450)L(10000000,50):max-cll=1000,400";
    const char* const kHdr10Json = R"({"masteringDisplay": {"red": [0.68, 0.32], "green": [0.265, 0.69],
        "blue": [0.15, 0.06], "white": [0.3127, 0.329], "minLuminance": 0.005, "maxLuminance": 1000},
        "contentLight": {"maxCll": 1000, "maxFall": 400}})";

    // Two frames of 10-bit HEVC, PQ with BT.2020, as an HDR10 camera or
    // grade writes them: the metadata in SEI messages in the stream.
    void MakeHdr10Clip(const std::string& path)
    {
        Ffmpeg({ "-f", "lavfi", "-i", "testsrc2=s=64x64:r=25", "-frames:v", "2", "-pix_fmt", "yuv420p10le",
            "-c:v", "libx265", "-x265-params", std::string("log-level=error:hdr10=1:") + kMasterDisplay,
            "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", path });
    }

    // The mastering display and light level entries of the first frame's
    // side data as ffprobe reads them.
    nlohmann::json FirstFrameHdr(const std::string& path)
    {
        const ProgramRun run = RunProgram("ffprobe",
            { "-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1", "-show_entries",
                "frame=side_data_list:frame_side_data", "-of", "json", path });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const nlohmann::json all = nlohmann::json::parse(run.out, nullptr, false);
        nlohmann::json found = nlohmann::json::array();
        if (all.contains("frames") && !all["frames"].empty() && all["frames"][0].contains("side_data_list"))
            for (const auto& entry : all["frames"][0]["side_data_list"])
                if (entry.value("side_data_type", "") == "Mastering display metadata"
                    || entry.value("side_data_type", "") == "Content light level metadata")
                    found.push_back(entry);
        return found;
    }
} // namespace

TEST(FootageTags, Hdr10MetadataIsShownAndKeptByH264HevcAndAv1)
{
    ScratchFolder folder;
    const std::string clip = folder / "hdr10.mkv";
    MakeHdr10Clip(clip);
    const nlohmann::json hdr10 = nlohmann::json::parse(kHdr10Json);
    EXPECT_EQ(Info(clip)["colour"]["hdr10"], hdr10);
    const ProgramRun text = RunOrnavel({ "info", "-i", clip });
    EXPECT_TRUE(Holds(text.out,
        "HDR10       mastering display R(0.68,0.32) G(0.265,0.69) B(0.15,0.06) WP(0.3127,0.329), 0.005 to "
        "1000 cd/m2; MaxCLL 1000, MaxFALL 400 cd/m2\n"))
        << text.out;
    const nlohmann::json original = FirstFrameHdr(clip);
    ASSERT_EQ(original.size(), 2u);

    // How the movie is checked: ffprobe reads HEVC's and AV1's metadata
    // into the first frame; this ffmpeg's H.264 decoder does not, so its
    // SEI messages are read from the stream's headers.
    enum class Kept { InFrames, InHeaders, No };
    struct Output {
        const char* name;
        std::vector<std::string> options;
        Kept kept;
    };
    const Output outputs[] = {
        { "hevc.mkv", { "--video-codec", "hevc" }, Kept::InFrames },
        { "hevc.mp4", { "--video-codec", "hevc" }, Kept::InFrames },
        { "av1.webm", { "--video-codec", "av1" }, Kept::InFrames },
        { "h264.mp4", {}, Kept::InHeaders },
        { "prores.mov", {}, Kept::No },
        { "vp9.webm", {}, Kept::No },
        { "ffv1.mkv", { "--video-codec", "ffv1" }, Kept::No },
    };
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        const std::string movie = folder / output.name;
        std::vector<std::string> options = { "-i", clip, "-o", movie };
        options.insert(options.end(), output.options.begin(), output.options.end());
        const std::string said = Render(options);
        EXPECT_EQ(Probe(movie)["color_transfer"], "smpte2084");
        EXPECT_EQ(Holds(said, "has HDR10 metadata"), output.kept == Kept::No) << said;
        switch (output.kept) {
        case Kept::InFrames:
            EXPECT_EQ(said, "");
            // AV1 stores chromaticities in 1/65536 and luminance in 1/256
            // and 1/16384: the same values to the input's precision.
            EXPECT_EQ(Info(movie)["colour"]["hdr10"], hdr10);
            if (Holds(output.name, "hevc")) {
                EXPECT_EQ(FirstFrameHdr(movie), original);
            }
            break;
        case Kept::InHeaders: {
            const ProgramRun trace = RunProgram("ffmpeg",
                { "-hide_banner", "-i", movie, "-c", "copy", "-bsf:v", "trace_headers", "-f", "null", "-" });
            for (const char* field : { "max_display_mastering_luminance", "min_display_mastering_luminance",
                     "white_point_x", "max_content_light_level", "max_pic_average_light_level" })
                EXPECT_TRUE(Holds(trace.err, field)) << field;
            for (const char* value : { "= 10000000\n", "= 50\n", "= 15635\n", "= 1000\n", "= 400\n" })
                EXPECT_TRUE(Holds(trace.err, value)) << value;
            break;
        }
        case Kept::No:
            EXPECT_EQ(FirstFrameHdr(movie), nlohmann::json::array());
            EXPECT_EQ(CountLines(said), 1) << said;
            for (const char* part : { "keeps the colour tags but not the mastering display",
                     "WP(0.3127,0.329), 0.005 to 1000 cd/m2", "MaxCLL 1000, MaxFALL 400",
                     "h264, hevc, av1 keep" })
                EXPECT_TRUE(Holds(said, part)) << said;
            break;
        }
    }
}

TEST(FootageTags, AnImageOfHdrInputNamesItsColourWhereItsFormatCan)
{
    // A PNG's cICP holds H.273's codes: BT.2020 primaries (9), PQ (16) or
    // HLG (18), no matrix (RGB), full range; mDCV and cLLi the HDR10
    // metadata. An EXR keeps the BT.2020 chromaticities. An SDR input's
    // images stay untagged.
    ScratchFolder folder;
    MakeHdr10Clip(folder / "hdr10.mkv");
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc2=s=64x64:r=25", "-frames:v", "2", "-c:v", "libx265",
        "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
        "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc", folder / "hlg.mkv" });
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc2=s=64x64:r=25", "-frames:v", "2", "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
        folder / "sdr.mp4" });
    using Chunks = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* input;
        Chunks colour;
    };
    const Case cases[] = {
        { "hlg.mkv", { { "cICP", std::string("\x09\x12\x00\x01", 4) } } },
        { "hdr10.mkv",
            { { "cICP", std::string("\x09\x10\x00\x01", 4) },
                // R, G, B, white; maximum and minimum luminance.
                { "mDCV",
                    std::string("\x84\xd0\x3e\x80\x33\xc2\x86\xc4\x1d\x4c\x0b\xb8\x3d\x13\x40\x42"
                                "\x00\x98\x96\x80\x00\x00\x00\x32",
                        24) },
                { "cLLi", std::string("\x00\x98\x96\x80\x00\x3d\x09\x00", 8) } } },
        { "sdr.mp4", {} },
    };
    const std::vector<float> bt2020 = { 0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string still = folder / (std::string(c.input) + ".png");
        Render({ "-i", folder / c.input, "-o", still, "--frame", "1", "--quiet" });
        const Chunks chunks = PngFileChunksBesidesPixels(still);
        ASSERT_GE(chunks.size(), 2u);
        EXPECT_EQ(chunks.front().first, "IHDR");
        EXPECT_EQ(Chunks(chunks.begin() + 1, chunks.end() - 1), c.colour);
        EXPECT_EQ(ReadImageFile(still).width, 64);

        const std::string exr = folder / (std::string(c.input) + ".exr");
        Render({ "-i", folder / c.input, "-o", exr, "--frame", "1", "--quiet" });
        auto input = OIIO::ImageInput::open(exr);
        ASSERT_TRUE(input);
        const OIIO::ParamValue* found = input->spec().find_attribute("chromaticities");
        if (c.colour.empty()) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->type(), OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8));
        const float* read = static_cast<const float*>(found->data());
        EXPECT_EQ(std::vector<float>(read, read + 8), bt2020);
    }
}

TEST(FootageTags, HdrMetadataIsReadInTheUnitsOfHevc)
{
    // ffprobe's side data as HEVC (1/50000, 1/10000) and AV1 (1/65536,
    // 1/256 and 1/16384) give it; an entry with a value out of range or
    // missing is left out, the other kept.
    const auto mastering = [](const char* redX, const char* maxLuminance) {
        return nlohmann::json { { "side_data_type", "Mastering display metadata" }, { "red_x", redX },
            { "red_y", "20972/65536" }, { "green_x", "17367/65536" }, { "green_y", "45220/65536" },
            { "blue_x", "7500/50000" }, { "blue_y", "3000/50000" }, { "white_point_x", "15635/50000" },
            { "white_point_y", "16450/50000" }, { "min_luminance", "82/16384" },
            { "max_luminance", maxLuminance } };
    };
    const nlohmann::json light = { { "side_data_type", "Content light level metadata" },
        { "max_content", 1000 }, { "max_average", 400 } };
    const MasteringDisplay display { { 34000, 16000 }, { 13250, 34500 }, { 7500, 3000 }, { 15635, 16450 },
        10000000, 50 };
    nlohmann::json noWhite = mastering("44564/65536", "256000/256");
    noWhite.erase("white_point_y");
    struct Case {
        const char* name;
        nlohmann::json sideData;
        HdrMetadata read;
    };
    const Case cases[] = {
        { "both", nlohmann::json::array({ mastering("44564/65536", "256000/256"), light }),
            { display, ContentLight { 1000, 400 } } },
        { "a negative luminance",
            nlohmann::json::array({ mastering("34000/50000", "-1734967296/256"), light }),
            { std::nullopt, ContentLight { 1000, 400 } } },
        { "a chromaticity above 1", nlohmann::json::array({ mastering("60000/50000", "10000000/10000") }),
            {} },
        { "no white point y", nlohmann::json::array({ noWhite }), {} },
        { "not a list", light, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ReadHdrMetadata(c.sideData) == c.read);
    }
}

TEST(FootageTags, ConstantLuminanceBt2020IsReadAsNonConstantAndSaysSo)
{
    ScratchFolder folder;
    const std::string clip = folder / "cl.mkv";
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc2=s=64x64:r=25", "-frames:v", "2", "-c:v", "libx265",
        "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
        "-color_trc", "bt2020-10", "-colorspace", "bt2020c", clip });
    const nlohmann::json info = Info(clip);
    EXPECT_EQ(info["colour"]["matrix"], "bt2020c");
    EXPECT_TRUE(Holds(info.value("note", ""),
        "constant-luminance BT.2020 matrix (bt2020c), which is read as the "
        "non-constant one"))
        << info;
    const std::string said = Render({ "-i", clip, "-o", folder / "out.mkv", "--video-codec", "hevc" });
    EXPECT_TRUE(Holds(said, "a movie is tagged bt2020nc")) << said;
    EXPECT_EQ(Probe(folder / "out.mkv")["color_space"], "bt2020nc");
}

TEST(FootageTags, AnUntaggedTurnedSdClipIsReadWithTheSdMatrix)
{
    // A 720x480 phone clip turned upright is 480x720 on screen, but its
    // samples are SD ones: BT.601. Read as HD (BT.709) the colour would be
    // off by far more than rounding.
    ScratchFolder folder;
    Ffmpeg({ "-f", "lavfi", "-i", "color=c=0x3080C0:s=720x480:r=25", "-frames:v", "1", "-vf",
        "scale=out_color_matrix=bt601:out_range=tv:flags=accurate_rnd+full_chroma_int,format=yuv420p", "-c:v",
        "libx264", "-qp", "0", folder / "level.mp4" });
    Ffmpeg(
        { "-i", folder / "level.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", folder / "phone.mov" });
    const nlohmann::json info = Info(folder / "phone.mov");
    EXPECT_EQ(info["width"], 480);
    EXPECT_EQ(info["colour"]["matrix"], "smpte170m");
    EXPECT_EQ(info["colour"]["assumed"], "untagged SD, read as BT.601");
    Render({ "-i", folder / "phone.mov", "-o", folder / "still.png", "--quiet" });
    const FileImage image = ReadImageFile(folder / "still.png");
    const auto& samples = std::get<std::vector<uint8_t>>(image.samples);
    EXPECT_NEAR(samples[0], 0x30, 2);
    EXPECT_NEAR(samples[1], 0x80, 2);
    EXPECT_NEAR(samples[2], 0xC0, 2);
}

TEST(FootageTags, TimecodesCountOn)
{
    struct Case {
        const char* timecode;
        int64_t frames;
        int32_t num;
        uint32_t den;
        const char* after; // empty: cannot be counted
    };
    const Case cases[] = {
        { "01:00:00:10", 100, 25, 1, "01:00:04:10" },
        { "00:00:59:24", 1, 25, 1, "00:01:00:00" },
        { "23:59:59:24", 2, 25, 1, "00:00:00:01" }, // past midnight
        { "10:00:00:00", 0, 24000, 1001, "10:00:00:00" },
        // Drop-frame skips 00 and 01 at each minute but the tenth.
        { "00:00:59;29", 1, 30000, 1001, "00:01:00;02" },
        { "00:09:59;29", 1, 30000, 1001, "00:10:00;00" },
        { "00:00:00;00", 17982, 30000, 1001, "00:10:00;00" },
        { "00:00:59;59", 1, 60000, 1001, "00:01:00;04" },
        // ";" at a rate that cannot drop counts every number.
        { "00:00:59;24", 1, 25, 1, "00:01:00:00" },
        { "00:01:00;00", 1, 30000, 1001, "" }, // a number drop-frame skips
        { "00:00:00:25", 1, 25, 1, "" }, // a frame the rate does not hold
        { "1:00:00:00", 1, 25, 1, "" },
        { "01:60:00:00", 1, 25, 1, "" },
        { "01:00:00", 1, 25, 1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.timecode) + " + " + std::to_string(c.frames));
        EXPECT_EQ(TimecodeAfter(c.timecode, c.frames, c.num, c.den), c.after);
    }
}

TEST(FootageTags, TheTimecodeOfTheFirstRenderedFrameIsWritten)
{
    // A timecode track (QuickTime), the container's tag (MXF), and
    // drop-frame at 30000/1001.
    ScratchFolder folder;
    struct Input {
        const char* name;
        const char* rate;
        const char* codec;
        const char* timecode;
    };
    const Input inputs[] = {
        { "camera.mov", "25", "libx264", "01:00:00:10" },
        { "broadcast.mxf", "25", "mpeg2video", "10:00:00:00" },
        { "ntsc.mov", "30000/1001", "libx264", "00:59:59;28" },
    };
    for (const Input& input : inputs) {
        Ffmpeg({ "-f", "lavfi", "-i", std::string("testsrc2=s=64x36:r=") + input.rate, "-frames:v", "30",
            "-c:v", input.codec, "-pix_fmt", "yuv420p", "-timecode", input.timecode, folder / input.name });
        EXPECT_EQ(Info(folder / input.name)["timecode"], input.timecode) << input.name;
    }
    EXPECT_TRUE(
        Holds(RunOrnavel({ "info", "-i", folder / "camera.mov" }).out, "Timecode    01:00:00:10 at frame 0"));
    struct Case {
        const char* input;
        const char* name;
        std::vector<std::string> options;
        const char* timecode;
    };
    const Case cases[] = {
        { "camera.mov", "part.mov", { "--frames", "20-24" }, "01:00:01:05" },
        { "camera.mov", "whole.mp4", {}, "01:00:00:10" },
        { "camera.mov", "part.mkv", { "--frames", "16-17" }, "01:00:01:01" },
        { "broadcast.mxf", "part.webm", { "--frames", "25-26" }, "10:00:01:00" },
        { "ntsc.mov", "part.mp4", { "--frames", "2-3" }, "01:00:00;00" },
        // Frames counted at another rate would name other times: none.
        { "camera.mov", "slow.mov", { "--frames", "20-24", "--fps", "50" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = { "-i", folder / c.input, "-o", folder / c.name };
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string said = Render(options);
        EXPECT_EQ(Probe(folder / c.name)["timecode"], c.timecode);
        EXPECT_EQ(Holds(said, "timecode"), !*c.timecode) << said;
    }
}

namespace {
    // Every rendered frame of the PNG sequence prefix_NNNN.png equals the
    // still render of the reference reference_NNNN.png at that frame number.
    void ExpectStillsOf(const std::string& rendered, const std::string& reference, int first, int last,
        const std::vector<std::string>& look, const ScratchFolder& folder)
    {
        for (int frame = first; frame <= last; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            char number[16];
            std::snprintf(number, sizeof number, "%04d", frame);
            std::vector<std::string> still = { "-i", reference + number + ".png", "-o", folder / "still.png",
                "--frame", std::to_string(frame), "--quiet" };
            still.insert(still.end(), look.begin(), look.end());
            Render(still);
            EXPECT_TRUE(ReadImageFile(rendered + number + ".png").samples
                == ReadImageFile(folder / "still.png").samples);
        }
    }
} // namespace

TEST(FootageTags, InterlacedInputIsNamedNotedAndDeinterlacedByBwdif)
{
    // MPEG-2 coded as fields, from moving frames, each field order. The
    // top-first one in QuickTime, whose frame times let a render from frame
    // 6 seek (to the keyframe at 4: one every 4 frames); the decoder must
    // start at frame 5, whose fields bwdif reads for frame 6.
    ScratchFolder folder;
    for (const char* top : { "1", "0" })
        Ffmpeg({ "-f", "lavfi", "-i", "testsrc2=s=64x48:r=25", "-frames:v", "10", "-c:v", "mpeg2video",
            "-flags", "+ildct+ilme", "-top", top, "-g", "4", "-q:v", "2",
            folder / (std::string(top) == "1" ? "tff.mov" : "bff.mpg") });
    EXPECT_EQ(Info(folder / "tff.mov")["fields"], "tff");
    EXPECT_EQ(Info(folder / "bff.mpg")["fields"], "bff");
    EXPECT_TRUE(
        Holds(RunOrnavel({ "info", "-i", folder / "bff.mpg" }).out, "bff (interlaced, bottom field first)"));

    const std::string clip = folder / "tff.mov";
    // ffmpeg's own bwdif decode, and its decode without, as untagged SD
    // frames are read.
    const std::string toRgb = "scale=in_range=tv:out_range=pc:in_color_matrix=bt601,format=rgba";
    Ffmpeg({ "-i", clip, "-vf", "bwdif=mode=send_frame:parity=auto:deint=all," + toRgb, "-start_number", "0",
        folder / "bwdif_%04d.png" });
    Ffmpeg({ "-i", clip, "-vf", toRgb, "-start_number", "0", folder / "woven_%04d.png" });
    ASSERT_FALSE(ReadImageFile(folder / "bwdif_0007.png").samples
        == ReadImageFile(folder / "woven_0007.png").samples); // the filter changes the frame

    const std::vector<std::string> look = { "--rotation", "0:0 9:60" };
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        int first, last;
    };
    const Case cases[] = {
        { "from the start", {}, 0, 9 },
        { "after a seek", { "--frames", "6-8" }, 6, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder out;
        std::vector<std::string> options = { "-i", clip, "-o", out / "f_%04d.png", "--deinterlace" };
        options.insert(options.end(), c.frames.begin(), c.frames.end());
        options.insert(options.end(), look.begin(), look.end());
        const std::string said = Render(options);
        EXPECT_TRUE(Holds(said, "is interlaced (tff): each frame is deinterlaced by bwdif")) << said;
        EXPECT_EQ(out.Names().size(), size_t(c.last - c.first + 1));
        ExpectStillsOf(out / "f_", folder / "bwdif_", c.first, c.last, look, out);
    }

    // A movie keeps the field order, or is progressive when deinterlaced,
    // with a frame for each frame either way.
    struct Woven {
        const char* input;
        const char* name;
        std::vector<std::string> options;
        const char* order;
    };
    const Woven wovens[] = {
        { "tff.mov", "woven.mov", {}, "tt" },
        { "tff.mov", "woven.mkv", { "--video-codec", "hevc" }, "tt" },
        { "bff.mpg", "woven.mp4", {}, "bb" },
    };
    for (const Woven& w : wovens) {
        SCOPED_TRACE(w.name);
        std::vector<std::string> options = { "-i", folder / w.input, "-o", folder / w.name };
        options.insert(options.end(), w.options.begin(), w.options.end());
        const std::string said = Render(options);
        EXPECT_TRUE(Holds(said, "is interlaced (") && Holds(said, "--deinterlace")) << said;
        EXPECT_EQ(Probe(folder / w.name)["field_order"], w.order);
    }
    Render({ "-i", clip, "-o", folder / "whole.mov", "--deinterlace", "--quiet" });
    EXPECT_EQ(Probe(folder / "whole.mov")["field_order"], "progressive");
    EXPECT_EQ(Probe(folder / "whole.mov")["nb_read_frames"], "10");
    // Nothing to deinterlace in a progressive movie.
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc2=s=64x48:r=25", "-frames:v", "2", "-c:v", "mpeg2video",
        folder / "progressive.mpg" });
    EXPECT_TRUE(Holds(Render({ "-i", folder / "progressive.mpg", "-o", folder / "p.mov", "--deinterlace" }),
        "is not interlaced"));
}

TEST(FootageTags, AnOddRenderInAnEvenSizedMovieSaysItsSize)
{
    ScratchFolder folder;
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc=s=65x37", "-frames:v", "1", folder / "odd.png" });
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* size;
        const char* says; // empty: nothing
    };
    const Case cases[] = {
        { "h264.mp4", {}, "66x38", "the 65x37 render is written as a 66x38 movie, with a column and a row" },
        { "hevc.mkv", { "--video-codec", "hevc", "--depth", "16" }, "66x38", "written as a 66x38 movie" },
        { "prores.mov", {}, "65x37", "" },
        { "ffv1.mkv", { "--video-codec", "ffv1" }, "65x37", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options
            = { "-i", folder / "odd.png", "-o", folder / c.name, "--frames", "0-1" };
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string said = Render(options);
        if (*c.says)
            EXPECT_TRUE(Holds(said, c.says)) << said;
        else
            EXPECT_EQ(said, "");
        const nlohmann::json stream = Probe(folder / c.name);
        EXPECT_EQ(
            std::to_string(stream["width"].get<int>()) + "x" + std::to_string(stream["height"].get<int>()),
            c.size);
    }
}

} // namespace ornavel::cli::test
