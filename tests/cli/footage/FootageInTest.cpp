// Movies and image sequences as the renderer's input, with small clips made
// here by ffmpeg: every rendered frame must be the render of that decoded
// input frame as a still, and every bad input one clear line.
#include "CommandLine.h"
#include "ImageFile.h"
#include "InfoCommand.h"
#include "RenderJob.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <zlib.h>

#include <sys/wait.h>

namespace ornavel::cli::test {

namespace {
    // 64x36 frames that all differ: every channel moves with the frame
    // number N.
    const std::string kMoving = "nullsrc=s=64x36:r=30000/1001,format=rgba,geq=r='mod(X*4+N*20,256)':"
                                "g='mod(Y*7+N*13,256)':b='mod(X+Y+N*50,256)':a='mod(X*8+Y+N*30,256)'";

    void Ffmpeg(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "-hide_banner", "-loglevel", "error", "-nostdin", "-y" });
        const ProgramRun run = RunProgram("ffmpeg", args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }

    // H.264 with a keyframe every 8 frames and B-frames, untagged, so SD
    // decoding takes BT.601 with limited range.
    void MakeLongGopClip(const std::string& path, const std::string& filter = "null")
    {
        Ffmpeg({ "-f", "lavfi", "-i", kMoving, "-frames:v", "12", "-vf", filter, "-c:v", "libx264", "-g", "8",
            "-bf", "2", "-pix_fmt", "yuv420p", path });
    }

    // The frames ffmpeg decodes from the whole clip, from the start, with the
    // conversion an untagged SD clip takes.
    void DecodeAll(const std::string& clip, const std::string& pattern, const char* pixelFormat)
    {
        Ffmpeg({ "-i", clip, "-vf",
            std::string("scale=in_range=tv:out_range=pc:in_color_matrix=bt601,"
                        "format=")
                + pixelFormat,
            "-start_number", "0", pattern });
    }

    std::string Numbered(const std::string& prefix, int frame, const char* suffix)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", frame);
        return prefix + number + suffix;
    }

    // A command run inside the test (a process of ornavel costs more to start
    // than these tiny renders take); what it printed.
    std::string RunHere(std::vector<std::string> args)
    {
        args.insert(args.begin(), "ornavel");
        if (args[1] == "render")
            args.insert(args.end(), { "--plugin", ORNAVEL_MODULE, "--quiet" });
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out;
        const Command command = ParseCommandLine(int(argv.size()), argv.data(), out).value();
        if (const auto* info = std::get_if<InfoOptions>(&command))
            RunInfo(*info, out);
        else
            RunRender(std::get<RenderOptions>(command));
        return out.str();
    }

    // Renders input to a PNG sequence and checks each frame against the
    // still render of reference frame f at frame f.
    void ExpectStillsOfEachFrame(const std::string& input, const std::vector<std::string>& options,
        const std::string& referencePrefix, int first, int last,
        const std::vector<std::string>& stillOptions = {})
    {
        ScratchFolder out;
        std::vector<std::string> args = { "render", "-i", input, "-o", out / "f_%04d.png", "--quiet" };
        args.insert(args.end(), options.begin(), options.end());
        const ProgramRun run = RunOrnavel(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        ASSERT_EQ(out.Names().size(), size_t(last - first + 1));
        for (int frame = first; frame <= last; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const std::string still = out / "still.png";
            std::vector<std::string> stillArgs = { "render", "-i", Numbered(referencePrefix, frame, ".png"),
                "-o", still, "--frame", std::to_string(frame), "--quiet" };
            for (size_t i = 0; i < options.size(); ++i) {
                if (options[i] == "--frames" || options[i] == "--frame")
                    ++i; // the still renders its one frame
                else
                    stillArgs.push_back(options[i]);
            }
            stillArgs.insert(stillArgs.end(), stillOptions.begin(), stillOptions.end());
            RunHere(stillArgs);
            const FileImage expected = ReadImageFile(still);
            const FileImage rendered = ReadImageFile(out / Numbered("f_", frame, ".png"));
            EXPECT_EQ(rendered.depth(), expected.depth());
            EXPECT_EQ(rendered.width, expected.width);
            EXPECT_TRUE(rendered.samples == expected.samples);
        }
    }

    nlohmann::json InfoOf(const std::string& input)
    {
        return nlohmann::json::parse(RunHere({ "info", "-i", input, "--json" }), nullptr, false);
    }

    std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // whole.mp4, 40 frames with the index first, and cut.mp4, the same cut
    // in its middle: its index promises frames that are not there.
    void MakeCutMovie(const ScratchFolder& folder)
    {
        Ffmpeg({ "-f", "lavfi", "-i", kMoving, "-frames:v", "40", "-c:v", "libx264", "-g", "5", "-movflags",
            "+faststart", folder / "whole.mp4" });
        const std::string bytes = FileBytes(folder / "whole.mp4");
        std::ofstream(folder / "cut.mp4", std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
    }

    // The first video stream's frames as ffprobe shows them, in the order
    // they are presented: each one's time in seconds, and the stream's tick.
    struct FrameClock {
        std::vector<double> seconds;
        double tick = 0.0;
    };
    FrameClock FrameTimes(const std::string& movie)
    {
        const ProgramRun run = RunProgram("ffprobe",
            { "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=time_base:frame=pts", "-of",
                "json", movie });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const nlohmann::json probe = nlohmann::json::parse(run.out, nullptr, false);
        FrameClock clock;
        const std::string base = probe["streams"][0]["time_base"].get<std::string>();
        const size_t slash = base.find('/');
        clock.tick = std::stod(base.substr(0, slash)) / std::stod(base.substr(slash + 1));
        for (const nlohmann::json& frame : probe["frames"])
            clock.seconds.push_back(frame["pts"].get<double>() * clock.tick);
        return clock;
    }

    // Renders frames of input (empty: all) into a movie of each of these
    // containers and checks that every frame keeps its own time from the
    // first rendered one, within a tick of the movie's clock.
    void ExpectOwnTimes(const std::string& input, const std::string& range, const FrameClock& in)
    {
        for (const char* container : { "mkv", "mp4" }) {
            SCOPED_TRACE(container);
            ScratchFolder out;
            const std::string movie = out / ("f." + std::string(container));
            std::vector<std::string> args = { "render", "-i", input, "-o", movie, "--quiet" };
            const int first = range.empty() ? 0 : std::stoi(range);
            if (!range.empty())
                args.insert(args.end(), { "--frames", range });
            const ProgramRun run = RunOrnavel(args);
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            const FrameClock made = FrameTimes(movie);
            const size_t dash = range.find('-');
            const size_t count
                = range.empty() ? in.seconds.size() : size_t(std::stoi(range.substr(dash + 1)) - first + 1);
            ASSERT_EQ(made.seconds.size(), count);
            const auto own
                = [&](size_t i) { return in.seconds[size_t(first) + i] - in.seconds[size_t(first)]; };
            size_t kept = 0;
            while (kept < count
                && std::abs(made.seconds[kept] - made.seconds[0] - own(kept)) <= made.tick * 1.0001)
                ++kept;
            if (kept < count)
                ADD_FAILURE() << "frame " << first + int(kept) << " lies at "
                              << made.seconds[kept] - made.seconds[0] << " s from the first, not at "
                              << own(kept) << " s (a tick is " << made.tick << " s)";
        }
    }

    // sizes.ts: a transport stream whose second half has half the size.
    void MakeSizeChange(const ScratchFolder& folder)
    {
        Ffmpeg({ "-f", "lavfi", "-i", "testsrc=s=64x36:r=25", "-frames:v", "6", "-c:v", "mpeg2video",
            folder / "a.ts" });
        Ffmpeg({ "-f", "lavfi", "-i", "testsrc=s=32x18:r=25", "-frames:v", "6", "-c:v", "mpeg2video",
            "-output_ts_offset", "0.24", folder / "b.ts" });
        std::ifstream a(folder / "a.ts", std::ios::binary), b(folder / "b.ts", std::ios::binary);
        std::ofstream both(folder / "sizes.ts", std::ios::binary);
        both << a.rdbuf() << b.rdbuf();
    }
} // namespace

TEST(FootageIn, LongGopMovieFramesAreStillRendersOfTheDecodedFrames)
{
    ScratchFolder folder;
    const std::string clip = folder / "clip.mp4";
    MakeLongGopClip(clip);
    DecodeAll(clip, folder / "ref8_%04d.png", "rgba");
    DecodeAll(clip, folder / "ref16_%04d.png", "rgba64be");
    const std::vector<std::string> motion = { "--rotation", "0:0 11:90", "--center", "0:20,10 11:40,30" };
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* reference;
        int first, last;
    };
    const Case cases[] = {
        // Frames 9 to 11 lie past the keyframe at 8; 5 to 7 need the one at 0.
        { "seek past a keyframe, sub-frame shutter", { "--frames", "9-11", "--shutter-angle", "90" }, "ref8_",
            9, 11 },
        { "seek between keyframes", { "--frames", "5-7", "--shutter-angle", "270", "--shutter-phase", "-90" },
            "ref8_", 5, 7 },
        { "the whole clip by default, 16-bit", { "--depth", "16" }, "ref16_", 0, 11 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), motion.begin(), motion.end());
        ExpectStillsOfEachFrame(clip, options, folder / c.reference, c.first, c.last);
    }
    // One image out of a movie is its first frame.
    RunHere({ "render", "-i", clip, "-o", folder / "first.png" });
    RunHere({ "render", "-i", folder / "ref8_0000.png", "-o", folder / "first-still.png" });
    EXPECT_TRUE(
        ReadImageFile(folder / "first.png").samples == ReadImageFile(folder / "first-still.png").samples);
}

TEST(FootageIn, TransportStreamFramesAreFoundWhereverARenderStarts)
{
    // MPEG-TS has no index: a seek lands on any packet, and the decoder
    // shows nothing up to the keyframe after it.
    ScratchFolder folder;
    const std::string clip = folder / "clip.ts";
    Ffmpeg({ "-f", "lavfi", "-i", kMoving, "-frames:v", "40", "-c:v", "libx264", "-g", "16", "-bf", "3",
        "-pix_fmt", "yuv420p", clip });
    DecodeAll(clip, folder / "ref_%04d.png", "rgba");
    // Keyframes at 0, 16 and 32: before one, just past one, past the last.
    for (const char* frames : { "5-7", "17-19", "37-39" }) {
        SCOPED_TRACE(frames);
        const int first = std::stoi(frames);
        ExpectStillsOfEachFrame(clip, { "--frames", frames }, folder / "ref_", first, first + 2);
    }
}

// A decode whose seek misses its keyframe starts again from the start of the
// file, which for a long file takes long: the frames are still the right
// ones, the user is told why once, and the decoder's "alive" lines between
// frames are passed over. The helper beside a copy of the renderer moves
// each keyframe position it is given by a byte, so that every seek misses,
// and says "alive" before its first frame.
TEST(FootageIn, ASeekThatMissesIsDecodedFromTheStartWithANote)
{
    ScratchFolder folder;
    const std::string clip = folder / "clip.mp4";
    MakeLongGopClip(clip);
    ScratchFolder bin;
    const std::filesystem::path built = std::filesystem::path(ORNAVEL_EXECUTABLE).parent_path();
    std::filesystem::copy_file(ORNAVEL_EXECUTABLE, bin / "ornavel");
    std::filesystem::create_symlink(built / "OrnavelImages.so", bin / "OrnavelImages.so");
    std::ofstream(bin / "ornavel-decode")
        << "#!/bin/sh\n"
           "[ \"$1\" = frames ] || exec '"
        << (built / "ornavel-decode").string()
        << "' \"$@\"\n"
           "echo alive\n"
           "{ IFS= read -r start; echo \"$start\" | awk '{ if ($1 == \"start\" && NF >= 5 && $2 != \"from\") "
           "$2 += 1; "
           "print }'; cat; } <&3 | '"
        << (built / "ornavel-decode").string() << "' \"$@\" 3<&0 </dev/null\n";
    std::filesystem::permissions(bin / "ornavel-decode", std::filesystem::perms::owner_all);
    // Frames 9 to 11 lie past the keyframe at 8.
    const std::vector<std::string> args
        = { "render", "-i", clip, "--frames", "9-11", "--rotation", "0:0 11:90" };
    std::vector<std::string> missing = args;
    missing.insert(missing.end(), { "-o", folder / "m_%04d.png", "--plugin", ORNAVEL_MODULE });
    const ProgramRun run = RunProgram(bin / "ornavel", missing);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string said
        = "a seek in \"" + clip + "\" did not land on frame 9, so it is decoded from the start";
    const size_t at = run.err.find(said);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(said, at + 1), std::string::npos) << "said more than once: " << run.err;
    std::vector<std::string> found = args;
    found.insert(found.end(), { "-o", folder / "f_%04d.png" });
    RunHere(found);
    for (int frame = 9; frame <= 11; ++frame)
        EXPECT_EQ(FileBytes(Numbered(folder / "m_", frame, ".png")),
            FileBytes(Numbered(folder / "f_", frame, ".png")))
            << "frame " << frame;
}

// Frame N is the N-th picture a plain decode from the start presents, in
// every container cameras, phones and broadcast write: info counts those,
// and a render that starts anywhere gives those pictures. testsrc2 draws its
// frame number, so a neighbour cannot pass for the frame.
TEST(FootageIn, EveryFrameIsTheDecodedPictureOfItsNumber)
{
    ScratchFolder folder;
    const std::string source = "testsrc2=s=64x36:r=25";
    const std::vector<std::string> h264 = { "-c:v", "libx264", "-bf", "2", "-pix_fmt", "yuv420p" };
    const auto encode
        = [&](std::vector<std::string> before, const std::string& frames, std::vector<std::string> codec,
              std::vector<std::string> after, const std::string& name) {
              std::vector<std::string> args = std::move(before);
              args.insert(args.end(), { "-frames:v", frames });
              args.insert(args.end(), codec.begin(), codec.end());
              args.insert(args.end(), after.begin(), after.end());
              args.push_back(folder / name);
              Ffmpeg(args);
          };
    const std::vector<std::string> lavfi = { "-f", "lavfi", "-i", source };
    // Audio that starts 0.3 s before the video, as AVCHD and broadcast have.
    const std::vector<std::string> audioFirst = { "-f", "lavfi", "-i", "sine=r=48000:d=2", "-itsoffset",
        "0.3", "-f", "lavfi", "-i", source, "-map", "1:v", "-map", "0:a", "-c:a", "aac" };
    std::vector<std::string> gop12 = h264;
    gop12.insert(gop12.end(), { "-g", "12" });
    encode(audioFirst, "40", gop12, {}, "audio-first.ts");
    encode(audioFirst, "40", gop12, { "-mpegts_m2ts_mode", "1", "-f", "mpegts" }, "audio-first.m2ts");
    const std::vector<std::string> mpeg2 = { "-c:v", "mpeg2video", "-g", "60", "-bf", "2", "-q:v", "4" };
    encode(lavfi, "100", mpeg2, {}, "long-gop.mpg");
    encode(lavfi, "100", mpeg2, { "-f", "vob" }, "long-gop.vob");
    // A last GOP too long to decode from the one before, with sound between
    // the packs of its keyframe: the end is decoded after a seek.
    encode({ "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25", "-f", "lavfi", "-i", "sine=r=48000:d=8" }, "200",
        { "-c:v", "mpeg2video", "-g", "150", "-bf", "2", "-q:v", "4", "-c:a", "mp2" }, { "-f", "vob" },
        "long-last-gop.vob");
    // A transport stream cut in its first GOP: the pictures before the
    // first keyframe left do not decode.
    std::vector<std::string> gop20 = h264;
    gop20.insert(gop20.end(), { "-g", "20" });
    encode(lavfi, "60", gop20, {}, "whole.ts");
    {
        const std::string bytes = FileBytes(folder / "whole.ts");
        const size_t packets = bytes.size() / 188;
        std::ofstream(folder / "cut.ts", std::ios::binary) << bytes.substr(packets * 15 / 100 * 188);
        // And one with a piece cut out of its middle: some pictures after
        // the cut do not decode, which only a decode from the start tells.
        std::ofstream(folder / "hole.ts", std::ios::binary)
            << bytes.substr(0, packets * 35 / 100 * 188) + bytes.substr(packets * 45 / 100 * 188);
    }
    // A transport stream cut inside its last picture, a keyframe: the
    // decoder fills the gaps from the pictures before, so the picture a
    // plain decode presents is only made by a decode that saw those.
    encode({ "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25" }, "61",
        { "-c:v", "libx264", "-g", "20", "-bf", "0", "-qp", "5", "-pix_fmt", "yuv420p" }, {}, "last-key.ts");
    {
        const std::string bytes = FileBytes(folder / "last-key.ts");
        std::ofstream(folder / "cut-key.ts", std::ios::binary)
            << bytes.substr(0, bytes.size() / 188 * 98 / 100 * 188);
    }
    MakeCutMovie(folder);
    // The same in Matroska, whose header says how long it lasts.
    Ffmpeg({ "-i", folder / "whole.mp4", "-c", "copy", folder / "whole.mkv" });
    {
        const std::string bytes = FileBytes(folder / "whole.mkv");
        std::ofstream(folder / "cut.mkv", std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
    }
    // An AVI cut short, whose header lists 40 frames too.
    encode(lavfi, "40", { "-c:v", "mpeg4", "-g", "5", "-bf", "2" }, {}, "whole.avi");
    {
        const std::string bytes = FileBytes(folder / "whole.avi");
        std::ofstream(folder / "cut.avi", std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
    }
    // Odd sizes in 4:2:0.
    encode({ "-f", "lavfi", "-i", source + ",scale=65:37,setsar=1" }, "12",
        { "-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-g", "4" }, {}, "odd.webm");
    encode({ "-f", "lavfi", "-i", source + ",scale=33:25,setsar=1" }, "12",
        { "-c:v", "ffv1", "-pix_fmt", "yuv420p" }, {}, "odd.mkv");
    // A phone's variable rate, and a 25 fps clip with one picture gone.
    encode({ "-f", "lavfi", "-i",
               source + ",settb=1/1000,setpts='N*0.04/TB+if(gte(N,10),0.3/TB,0)+if(mod(N,3),0,0.013/TB)'" },
        "40", h264, { "-vsync", "vfr" }, "vfr.mp4");
    encode({ "-f", "lavfi", "-i", source + ",select='not(eq(n,10))'" }, "40", h264,
        { "-vsync", "passthrough" }, "gap.mp4");

    struct Case {
        const char* file;
        std::vector<std::string> ranges; // "N" or "A-B"; "whole": the whole movie
        int width = 64;
        std::string rate = ""; // the rate info gives, when it is one to check
        // Renders into movies that keep each frame's own time: the whole
        // movie ("") and ranges.
        std::vector<std::string> timed = {};
        // A file cut short: what the note says after the frames that
        // decode, against what its header lists. Empty: no such note.
        std::string cut = "";
    };
    const Case cases[] = {
        { "audio-first.ts", { "0", "1-3", "11-13", "37-39" } },
        { "audio-first.m2ts", { "2", "12-14" } },
        { "long-gop.mpg", { "61", "58-62", "97-99" } },
        { "long-gop.vob", { "61", "97-99" } },
        { "long-last-gop.vob", { "151", "197-199" }, 320 },
        { "cut.ts", { "whole", "0", "17-19" } },
        { "hole.ts", { "whole", "18-24", "27", "39-41" } },
        { "cut-key.ts", { "whole", "60", "58-60" }, 320 },
        { "cut.mp4", { "whole", "13-15" }, 64, "", {}, " of the 40 its header lists" },
        { "cut.avi", { "whole", "11-13" }, 64, "", {}, " of the 40 its header lists" },
        { "cut.mkv", { "whole", "13-15" }, 64, "", {}, " s of the 1.33 s its header lists" },
        { "odd.webm", { "5", "9-11" }, 65 },
        { "odd.mkv", { "5", "9-11" }, 33 },
        { "vfr.mp4", { "9-11", "30" }, 64, "", { "", "8-30" } },
        { "gap.mp4", { "9-11", "37-38" }, 64, "25/1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string clip = folder / c.file;
        const std::string prefix = folder / (std::string(c.file) + "_");
        // The linear decode: every picture ffmpeg presents from the start,
        // on one thread, where a damaged picture comes out the same every
        // time (on several, the parts the decoder makes up vary).
        Ffmpeg({ "-threads", "1", "-i", clip, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
            "scale=in_range=tv:out_range=pc:in_color_matrix=bt601,format=rgba", "-start_number", "0",
            prefix + "%04d.png" });
        int decoded = 0;
        while (std::filesystem::exists(Numbered(prefix, decoded, ".png")))
            ++decoded;
        const nlohmann::json info = InfoOf(clip);
        EXPECT_EQ(info["frames"]["count"], decoded);
        EXPECT_EQ(info["width"], c.width);
        const std::string note = info.value("note", "");
        const std::string cut = "is cut short: it holds " + std::to_string(decoded) + " frames that decode";
        if (!c.cut.empty())
            EXPECT_TRUE(note.find(cut) != std::string::npos && note.find(c.cut) != std::string::npos) << note;
        else
            EXPECT_EQ(note.find("frames that decode"), std::string::npos) << note;
        if (!c.rate.empty()) {
            EXPECT_EQ(std::to_string(info["rate"]["num"].get<int>()) + "/"
                    + std::to_string(info["rate"]["den"].get<int>()),
                c.rate);
        }
        if (!c.timed.empty()) {
            const FrameClock in = FrameTimes(clip);
            ASSERT_EQ(in.seconds.size(), size_t(decoded));
            for (const std::string& range : c.timed) {
                SCOPED_TRACE("own times of " + (range.empty() ? std::string("the whole movie") : range));
                ExpectOwnTimes(clip, range, in);
            }
        }
        for (const std::string& range : c.ranges) {
            SCOPED_TRACE(range);
            if (range == "whole") {
                ExpectStillsOfEachFrame(clip, {}, prefix, 0, decoded - 1);
                continue;
            }
            const size_t dash = range.find('-');
            const int first = std::stoi(range.substr(0, dash));
            const int last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
            ExpectStillsOfEachFrame(clip,
                { dash == std::string::npos ? "--frame" : "--frames", range, "--rotation", "0:0 99:90" },
                prefix, first, last);
        }
    }
}

// A render of a variable-rate movie keeps its sound with its pictures: a
// white frame and a tone that start together in the input start together in
// the output, within one audio frame, whether the white frame is the first
// rendered or lies further on (where a render at the average rate drifts).
TEST(FootageIn, AVariableRateRenderKeepsItsSoundWithItsPictures)
{
    ScratchFolder folder;
    // Frame 20 is white and lies at 1.1 s: 0.8 s at 25 fps, and a pause of
    // 0.3 s before frame 10; every third frame from frame 1 comes 13 ms
    // late. The tone starts there.
    const std::string clip = folder / "vfr.mp4";
    Ffmpeg({ "-f", "lavfi", "-i",
        "testsrc2=s=64x36:r=25:d=1.6,settb=1/1000,"
        "setpts='N*0.04/TB+if(gte(N,10),0.3/TB,0)+if(mod(N,3)-1,0,0.013/TB)',"
        "drawbox=enable='eq(n,20)':c=white:t=fill",
        "-f", "lavfi", "-i", "sine=f=1000:r=48000:d=2,volume=enable='lt(t,1.1)':volume=0", "-c:v", "libx264",
        "-vsync", "vfr", "-c:a", "aac", clip });
    EXPECT_EQ(InfoOf(clip)["rate"]["variable"], true);
    const auto audioStart = [](const std::string& movie) {
        const ProgramRun run = RunProgram("ffprobe",
            { "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=start_time", "-of", "csv=p=0",
                movie });
        return std::stod(run.out);
    };
    struct Case {
        const char* output;
        std::vector<std::string> frames; // none: the whole movie
        size_t white; // the white frame's place in the output
    };
    const Case cases[] = {
        { "first.mkv", { "--frames", "20-30" }, 0 },
        { "late.mkv", { "--frames", "5-30" }, 15 },
        { "late.mp4", { "--frames", "5-30" }, 15 },
        { "whole.mp4", {}, 20 },
        { "whole.mov", {}, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string out = folder / c.output;
        std::vector<std::string> args = { "render", "-i", clip, "-o", out, "--quiet" };
        args.insert(args.end(), c.frames.begin(), c.frames.end());
        const ProgramRun run = RunOrnavel(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // The white frame: every pixel of the rendered frame is white.
        const ProgramRun pictures = RunProgram("ffmpeg",
            { "-hide_banner", "-loglevel", "error", "-i", out, "-map", "0:v", "-fps_mode", "passthrough",
                "-vf", "scale=8:8,format=gray", "-f", "rawvideo", "-" });
        ASSERT_EQ(pictures.exitStatus, 0) << pictures.err;
        const auto isWhite = [&](size_t frame) {
            for (size_t i = frame * 64; i < frame * 64 + 64; ++i)
                if (uint8_t(pictures.out[i]) < 200)
                    return false;
            return true;
        };
        size_t white = 0;
        while (white < pictures.out.size() / 64 && !isWhite(white))
            ++white;
        ASSERT_EQ(white, c.white);
        const double whiteAt = FrameTimes(out).seconds.at(white);
        const ProgramRun sound = RunProgram("ffmpeg",
            { "-hide_banner", "-loglevel", "error", "-i", out, "-map", "0:a", "-ac", "1", "-f", "s16le",
                "-" });
        ASSERT_EQ(sound.exitStatus, 0) << sound.err;
        const auto* samples = reinterpret_cast<const int16_t*>(sound.out.data());
        const size_t count = sound.out.size() / 2;
        size_t onset = 0;
        while (onset < count && std::abs(int(samples[onset])) < 3000)
            ++onset;
        ASSERT_LT(onset, count);
        const double toneAt = audioStart(out) + double(onset) / 48000.0;
        EXPECT_NEAR(toneAt, whiteAt, 1024.0 / 48000.0)
            << "the tone starts at " << toneAt << " s, the white frame at " << whiteAt << " s";
    }

    // At another rate the pictures cannot keep with the sound: the note
    // says what becomes of it.
    const ProgramRun faster
        = RunOrnavel({ "render", "-i", clip, "-o", folder / "fast.mkv", "--frames", "20-22", "--fps", "50" });
    ASSERT_EQ(faster.exitStatus, 0) << faster.err;
    EXPECT_NE(faster.err.find("--fps 50/1 is not the input's"), std::string::npos) << faster.err;
    EXPECT_NE(faster.err.find("the sound at its own speed"), std::string::npos) << faster.err;
}

TEST(FootageIn, LosslessMoviesKeepAlphaAndDepth)
{
    ScratchFolder folder;
    Ffmpeg(
        { "-f", "lavfi", "-i", kMoving, "-frames:v", "12", "-start_number", "0", folder / "src8_%04d.png" });
    Ffmpeg({ "-framerate", "25", "-i", folder / "src8_%04d.png", "-c:v", "ffv1", "-pix_fmt", "bgra",
        folder / "rgba8.mkv" });
    // 16-bit frames whose low bytes carry their own pattern.
    Ffmpeg({ "-f", "lavfi", "-i", kMoving + ",format=rgba64le,lutrgb=r='val*3':g='val*5+7'", "-frames:v",
        "12", "-start_number", "0", "-pix_fmt", "rgba64be", folder / "src16_%04d.png" });
    Ffmpeg({ "-framerate", "25", "-i", folder / "src16_%04d.png", "-c:v", "ffv1", "-pix_fmt", "rgba64le",
        folder / "rgba16.mkv" });

    EXPECT_EQ(InfoOf(folder / "rgba8.mkv")["alpha"], true);
    EXPECT_EQ(InfoOf(folder / "rgba16.mkv")["depth"], "16");
    ExpectStillsOfEachFrame(
        folder / "rgba8.mkv", { "--frames", "3-6", "--shutter-angle", "180" }, folder / "src8_", 3, 6);
    ExpectStillsOfEachFrame(
        folder / "rgba16.mkv", { "--frames", "8-11", "--mirroring", "Wheel" }, folder / "src16_", 8, 11);
}

// 8-bit RGB, palette and grey movies rendered deeper: each frame must widen
// as the same frame read from a PNG does, with 0 and 255 at the ends of the world's range.
TEST(FootageIn, EightBitRgbMoviesWidenAsImageFilesDo)
{
    ScratchFolder folder;
    // Frames that hold 0 and 255 in every channel.
    const std::string ends = kMoving
        + ",lutrgb=r='if(lt(val,40),0,if(gt(val,215),255,val))':g='if(lt(val,"
          "40),0,if(gt(val,215),255,val))':b='if(lt(val,40),0,val)'";
    struct Clip {
        const char* name;
        std::vector<std::string> encode;
    };
    const Clip clips[] = {
        { "ffv1.mkv", { "-c:v", "ffv1", "-pix_fmt", "bgra" } },
        { "png.mov", { "-c:v", "png", "-pix_fmt", "rgb24" } },
        // A palette and grey are no YUV: no matrix, and widened by the file
        // rules too.
        { "pal8.mov", { "-c:v", "png", "-pix_fmt", "pal8" } },
        { "grey.mkv", { "-c:v", "ffv1", "-pix_fmt", "gray" } },
    };
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const std::string path = folder / clip.name;
        std::vector<std::string> args = { "-f", "lavfi", "-i", ends, "-frames:v", "6" };
        args.insert(args.end(), clip.encode.begin(), clip.encode.end());
        args.push_back(path);
        Ffmpeg(args);
        const std::string prefix = folder / (std::string(clip.name) + "_");
        Ffmpeg({ "-i", path, "-start_number", "0", prefix + "%04d.png" });
        ASSERT_EQ(ReadImageFile(prefix + "0000.png").depth(), Depth::Bits8);
        for (const char* depth : { "16", "float" }) {
            SCOPED_TRACE(depth);
            ExpectStillsOfEachFrame(
                path, { "--depth", depth, "--frames", "2-5", "--rotation", "0:0 5:40" }, prefix, 2, 5);
        }
    }
}

// A float movie rendered at float: its frames come as they are stored,
// values above 1 and fine fractions included, as each frame read from an EXR
// file does.
TEST(FootageIn, FloatMoviesDecodeAsFloat)
{
    ScratchFolder folder;
    for (int frame = 0; frame < 3; ++frame) {
        // Red above 2 everywhere, fine fractions in green and blue.
        const std::string red = std::to_string(2.5 + 0.37 * frame);
        const ProgramRun run = RunProgram("oiiotool",
            { "--pattern",
                "fill:topleft=" + red
                    + ",0.1,0.0001:topright=2.1,0.3,0.9:bottomleft=3.9,1,0.001:"
                      "bottomright=2.2,0.001,0.5",
                "64x36", "3", "-d", "float", "-o", Numbered(folder / "src_", frame, ".exr") });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    const std::string clip = folder / "float.mkv";
    Ffmpeg({ "-framerate", "25", "-start_number", "0", "-i", folder / "src_%04d.exr", "-c:v", "exr", clip });
    EXPECT_EQ(InfoOf(clip)["depth"], "float");

    const std::vector<std::string> look = { "--depth", "float", "--rotation", "0:0 2:30" };
    std::vector<std::string> movie = { "render", "-i", clip, "-o", folder / "out_%04d.exr" };
    movie.insert(movie.end(), look.begin(), look.end());
    RunHere(movie);
    float dimmestRed = 100.0f;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::vector<std::string> still = { "render", "-i", Numbered(folder / "src_", frame, ".exr"), "-o",
            folder / "still.exr", "--frame", std::to_string(frame) };
        still.insert(still.end(), look.begin(), look.end());
        RunHere(still);
        const FileImage rendered = ReadImageFile(Numbered(folder / "out_", frame, ".exr"));
        EXPECT_TRUE(rendered.samples == ReadImageFile(folder / "still.exr").samples);
        const std::vector<float>& samples = std::get<std::vector<float>>(rendered.samples);
        for (size_t i = 0; i < samples.size(); i += 4)
            if (samples[i + 3] > 0.0f)
                dimmestRed = std::min(dimmestRed, samples[i]);
    }
    EXPECT_GT(dimmestRed, 2.0f); // not clipped to 1
}

TEST(FootageIn, AnamorphicInputKeepsItsPixelAspect)
{
    ScratchFolder folder;
    const std::string clip = folder / "wide.mkv";
    Ffmpeg({ "-f", "lavfi", "-i", kMoving + ",setsar=2/1", "-frames:v", "4", "-c:v", "ffv1", "-pix_fmt",
        "bgra", clip });
    Ffmpeg({ "-i", clip, "-start_number", "0", folder / "ref_%04d.png" });
    EXPECT_EQ(InfoOf(clip)["sampleAspect"], "2/1");
    ExpectStillsOfEachFrame(clip, { "--size", "30" }, folder / "ref_", 0, 3, { "--pixel-aspect", "2/1" });
}

TEST(FootageIn, RotatedMoviesAreRenderedUprightAsFfmpegShowsThem)
{
    struct Case {
        const char* rotate;
        const char* size;
        const char* aspect;
    };
    for (const Case& turn :
        { Case { "90", "36x64", "1/2" }, Case { "270", "36x64", "1/2" }, Case { "180", "64x36", "2/1" } }) {
        SCOPED_TRACE(std::string("rotate ") + turn.rotate);
        ScratchFolder folder;
        const std::string clip = folder / "phone.mov";
        Ffmpeg({ "-f", "lavfi", "-i", kMoving + ",setsar=2/1", "-frames:v", "3", "-c:v", "png",
            folder / "level.mov" });
        Ffmpeg({ "-i", folder / "level.mov", "-c", "copy", "-metadata:s:v:0",
            std::string("rotate=") + turn.rotate, clip });
        Ffmpeg({ "-i", clip, "-start_number", "0", folder / "ref_%04d.png" });
        const nlohmann::json info = InfoOf(clip);
        EXPECT_EQ(std::to_string(info["width"].get<int>()) + "x" + std::to_string(info["height"].get<int>()),
            turn.size);
        EXPECT_EQ(info["sampleAspect"], turn.aspect);
        ExpectStillsOfEachFrame(clip, {}, folder / "ref_", 0, 2, { "--pixel-aspect", turn.aspect });
    }
}

TEST(FootageIn, InfoReportsSizeFramesRateColourAudioAndAlpha)
{
    ScratchFolder folder;
    MakeLongGopClip(folder / "sd.mp4");
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc=s=1280x720:r=24000/1001", "-f", "lavfi", "-i", "sine=r=48000",
        "-frames:v", "3", "-shortest", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
        folder / "hd.mp4" });
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc=s=64x36:r=25", "-frames:v", "3", "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range",
        "pc", folder / "tagged.mp4" });
    Ffmpeg({ "-f", "lavfi", "-i", kMoving, "-frames:v", "3", "-c:v", "prores_ks", "-profile:v", "4444",
        "-pix_fmt", "yuva444p10le", folder / "alpha.mov" });

    const nlohmann::json sd = InfoOf(folder / "sd.mp4");
    EXPECT_EQ(sd["kind"], "movie");
    EXPECT_EQ(sd["width"], 64);
    EXPECT_EQ(sd["frames"], (nlohmann::json { { "first", 0 }, { "last", 11 }, { "count", 12 } }));
    EXPECT_EQ(sd["rate"]["num"], 30000);
    EXPECT_EQ(sd["rate"]["den"], 1001);
    EXPECT_EQ(sd["colour"]["matrix"], "smpte170m");
    EXPECT_EQ(sd["colour"]["assumed"], "untagged SD, read as BT.601");
    EXPECT_EQ(sd["alpha"], false);
    EXPECT_EQ(sd["audio"].size(), 0u);

    const nlohmann::json hd = InfoOf(folder / "hd.mp4");
    EXPECT_EQ(hd["rate"]["num"], 24000);
    EXPECT_EQ(hd["colour"]["matrix"], "bt709");
    EXPECT_EQ(hd["colour"]["assumed"], "untagged HD, read as BT.709");
    ASSERT_EQ(hd["audio"].size(), 1u);
    EXPECT_EQ(hd["audio"][0]["codec"], "aac");
    EXPECT_EQ(hd["audio"][0]["sampleRate"], 48000);

    const nlohmann::json tagged = InfoOf(folder / "tagged.mp4");
    EXPECT_EQ(tagged["colour"]["matrix"], "bt709");
    EXPECT_EQ(tagged["colour"]["range"], "pc");
    EXPECT_FALSE(tagged["colour"].contains("assumed"));

    const nlohmann::json alpha = InfoOf(folder / "alpha.mov");
    EXPECT_EQ(alpha["alpha"], true);
    EXPECT_EQ(alpha["depth"], "16");

    const std::string text = RunHere({ "info", "-i", folder / "sd.mp4" });
    EXPECT_NE(text.find("30000/1001"), std::string::npos) << text;
    EXPECT_NE(text.find("untagged SD, read as BT.601"), std::string::npos) << text;
    const std::string hdText = RunHere({ "info", "-i", folder / "hd.mp4" });
    EXPECT_NE(hdText.find(" Hz, 1 channel\n"), std::string::npos) << hdText;
}

TEST(FootageIn, ColourTagsDecideTheMatrix)
{
    // One flat colour, encoded once with each matrix and tagged so: decoded
    // as its tags say, both come back the same colour; read with the wrong
    // matrix they would differ by far more than rounding.
    ScratchFolder folder;
    for (const char* matrix : { "bt709", "smpte170m" }) {
        Ffmpeg({ "-f", "lavfi", "-i", "color=c=0x3080C0:s=64x36:r=25", "-frames:v", "1", "-vf",
            std::string("scale=out_color_matrix=") + (std::string(matrix) == "bt709" ? "bt709" : "bt601")
                + ":out_range=tv:flags=accurate_rnd+full_chroma_int,format=yuv444p",
            "-c:v", "ffv1", "-colorspace", matrix, "-color_range", "tv",
            folder / (std::string(matrix) + ".mkv") });
        RunHere({ "render", "-i", folder / (std::string(matrix) + ".mkv"), "-o",
            folder / (std::string(matrix) + ".png") });
        const FileImage image = ReadImageFile(folder / (std::string(matrix) + ".png"));
        const auto& samples = std::get<std::vector<uint8_t>>(image.samples);
        SCOPED_TRACE(matrix);
        EXPECT_NEAR(samples[0], 0x30, 2);
        EXPECT_NEAR(samples[1], 0x80, 2);
        EXPECT_NEAR(samples[2], 0xC0, 2);
    }
}

TEST(FootageIn, SequenceInputFromItsFirstNumberOnDisk)
{
    ScratchFolder folder;
    Ffmpeg({ "-f", "lavfi", "-i", kMoving, "-frames:v", "4", "-start_number", "7", folder / "s_%04d.png" });
    const nlohmann::json info = InfoOf(folder / "s_%04d.png");
    EXPECT_EQ(info["kind"], "sequence");
    EXPECT_EQ(info["frames"], (nlohmann::json { { "first", 7 }, { "last", 10 }, { "count", 4 } }));
    EXPECT_EQ(info["alpha"], true);
    for (const char* pattern : { "s_%04d.png", "s_####.png" }) {
        SCOPED_TRACE(pattern);
        ExpectStillsOfEachFrame(
            folder / pattern, { "--rotation", "7:0 10:45", "--shutter-angle", "180" }, folder / "s_", 7, 10);
    }

    // A frame gone from the middle, or of another size: one line naming it,
    // and nothing rendered.
    std::filesystem::rename(folder / "s_0009.png", folder / "away.png");
    ScratchFolder out;
    ProgramRun run
        = RunOrnavel({ "render", "-i", folder / "s_%04d.png", "-o", out / "o_%04d.png", "--quiet" });
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("frame 9 "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("s_0009.png"), std::string::npos) << run.err;
    EXPECT_TRUE(out.Names().empty());
    const std::string text = RunHere({ "info", "-i", folder / "s_%04d.png" });
    EXPECT_NE(text.find("Missing     9\n"), std::string::npos) << text;
    // Frames 7 and 8 alone are whole.
    RunHere({ "render", "-i", folder / "s_%04d.png", "-o", out / "o_%04d.png", "--frames", "7-8" });
    EXPECT_EQ(out.Names().size(), 2u);

    Ffmpeg({ "-f", "lavfi", "-i", "testsrc=s=32x18", "-frames:v", "1", folder / "s_0009.png" });
    ScratchFolder out2;
    run = RunOrnavel({ "render", "-i", folder / "s_####.png", "-o", out2 / "o.mp4", "--quiet" });
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("frame 9 "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("32x18"), std::string::npos) << run.err;
    EXPECT_TRUE(out2.Names().empty());
}

TEST(FootageIn, BadMovieInputsGiveOneLineAndLeaveNothing)
{
    ScratchFolder folder;
    MakeLongGopClip(folder / "clip.mp4");
    Ffmpeg({ "-f", "lavfi", "-i", "sine=d=0.5", folder / "tone.wav" });
    std::ofstream(folder / "junk.mp4") << "not a movie at all\n";
    MakeSizeChange(folder);
    ScratchFolder noTools;

    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        std::vector<const char*> message;
        std::vector<std::string> environment = {};
    };
    const Case cases[] = {
        { "no video stream", folder / "tone.wav", {}, { "tone.wav", "no video stream" } },
        { "not a movie", folder / "junk.mp4", {}, { "cannot read", "junk.mp4" } },
        { "frames outside", folder / "clip.mp4", { "--frames", "10-20" },
            { "--frames 10-20", "holds frames 0-11" } },
        { "a frame outside", folder / "clip.mp4", { "--frame", "12" },
            { "--frame 12", "holds frames 0-11" } },
        { "size change", folder / "sizes.ts", {}, { "frame ", "size changes", "64x36" } },
        { "beyond the time range", folder / "clip.mp4", { "--fps", "1/1000000000" },
            { "runs to frame 11", "reaches frame 2", "--frames" } },
        { "no ffmpeg", folder / "clip.mp4", {}, { "ffprobe is not installed, or not on PATH" },
            { "PATH=" + noTools.path() } },
        { "a layer of a movie", folder / "clip.mp4", { "--layer", "diffuse" }, { "--layer", "clip.mp4" } },
        { "a layer of the test pattern", "", { "--layer", "diffuse" }, { "--layer", "test pattern" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder out;
        std::vector<std::string> args = { "render", "-o", out / "out.mp4", "--quiet" };
        if (!c.input.empty())
            args.insert(args.end(), { "-i", c.input });
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunOrnavel(args, c.environment);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        for (const char* part : c.message)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        EXPECT_TRUE(out.Names().empty());
    }
}

TEST(FootageIn, NoHelperOutlivesTheCommandHoweverItEnds)
{
    // The decoder and the movie's check start before they are known to be
    // needed; whether the command succeeds, fails on the probe's answer, or
    // fails part way with them running, every one of them is gone and
    // reaped when it returns.
    ScratchFolder folder;
    MakeLongGopClip(folder / "clip.mp4");
    Ffmpeg({ "-f", "lavfi", "-i", "sine=d=0.5", folder / "tone.wav" });
    MakeSizeChange(folder);
    // VP9 with alpha needs its decoder by name, which the early decoder
    // does not have.
    Ffmpeg({ "-f", "lavfi", "-i", kMoving + ",format=yuva420p", "-frames:v", "3", "-c:v", "libvpx-vp9",
        folder / "alpha.webm" });
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        bool succeeds;
        const char* output = "f_%04d.png";
    };
    const Case cases[] = {
        { "no video stream", folder / "tone.wav", {}, false },
        { "refused after the probe", folder / "clip.mp4", { "--fps", "1/1000000000" }, false },
        { "decoding fails part way into a movie", folder / "sizes.ts", {}, false, "out.mkv" },
        { "the early decoder replaced", folder / "alpha.webm", {}, true },
        { "float asked of integer footage", folder / "clip.mp4", { "--depth", "float" }, true },
        { "a movie", folder / "clip.mp4", {}, true, "out.mkv" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = { "render", "-i", c.input, "-o", folder / c.output };
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string failure;
        try {
            RunHere(args);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure.empty(), c.succeeds) << failure;
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST(FootageIn, AnOutputThatIsAFileOfTheInputIsRefusedAndTheInputKept)
{
    ScratchFolder folder;
    MakeLongGopClip(folder / "clip.mp4");
    Ffmpeg({ "-f", "lavfi", "-i", kMoving, "-frames:v", "3", "-start_number", "7", folder / "s_%04d.png" });
    std::filesystem::create_symlink(folder / "clip.mp4", folder / "link.mp4");
    const auto bytes = [&](const std::string& name) { return FileBytes(folder / name); };
    const std::string clip = bytes("clip.mp4");
    const std::string frame8 = bytes("s_0008.png");

    struct Case {
        std::string input;
        std::string output;
        std::vector<std::string> options;
        std::vector<std::string> message;
    };
    const Case cases[] = {
        { folder / "clip.mp4", folder / "clip.mp4", {}, { "is the input" } },
        { folder / "clip.mp4", folder.path() + "/./clip.mp4", {}, { "is the input" } },
        { folder / "link.mp4", folder / "clip.mp4", {}, { "is the input", "link.mp4" } },
        { folder / "s_%04d.png", folder / "s_####.png", {}, { "s_0007.png", "is frame 7 of the input" } },
        { folder / "s_%04d.png", folder / "s_%04d.png", { "--frames", "8-9" },
            { "is frame 8 of the input" } },
        { folder / "s_0008.png", folder / "s_0008.png", {}, { "is the input" } },
        { folder / "s_0008.png", folder / "s_%04d.png", { "--frames", "8-8" }, { "is the input" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        std::vector<std::string> args = { "render", "-i", c.input, "-o", c.output, "--quiet" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunOrnavel(args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        for (const std::string& part : c.message)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        EXPECT_EQ(bytes("clip.mp4"), clip);
        EXPECT_EQ(bytes("s_0008.png"), frame8);
    }
    // Other files beside the ones it reads may be written.
    RunHere({ "render", "-i", folder / "s_%04d.png", "-o", folder / "s_%d.png" });
    EXPECT_TRUE(std::filesystem::exists(folder / "s_9.png"));
    EXPECT_EQ(bytes("s_0008.png"), frame8);
}

TEST(FootageIn, VariableRateKeepsItsTimesOrNamesTheRateItIsRenderedAt)
{
    ScratchFolder folder;
    // Ten frames, the first five 40 ms apart, the rest 80 ms.
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc=s=64x36:r=25", "-frames:v", "10", "-vf",
        "setpts='if(lt(N,5),N,2*N-4)/(25*TB)'", "-fps_mode", "passthrough", "-c:v", "ffv1",
        folder / "vfr.mkv" });
    const nlohmann::json info = InfoOf(folder / "vfr.mkv");
    EXPECT_EQ(info["rate"]["variable"], true);
    EXPECT_EQ(info["frames"]["count"], 10);
    const std::string average = std::to_string(info["rate"]["num"].get<int>()) + "/"
        + std::to_string(info["rate"]["den"].get<int>()) + " fps";
    // Before an output is named, the note says what each kind makes of it.
    EXPECT_NE(info["note"].get<std::string>().find(
                  "a movie in .mp4, .mov, .webm, .mkv, .m4v, .ts keeps each frame's own time and the sound "
                  "under its "
                  "pictures; in another output, or with --fps, it is rendered at its average, "
                  + average),
        std::string::npos)
        << info["note"];
    // The note says what the output makes of the times: a movie that holds
    // them keeps them; one that does not, and --fps, name the rate the
    // frames are written at.
    struct Case {
        const char* output;
        std::vector<std::string> fps;
        std::string said;
        bool variable; // the output's rate as info reads it
    };
    const Case cases[] = {
        { "f.mp4", {}, "each frame keeps its own time in the movie", true },
        { "f.mp4", { "--fps", "30" }, "it is rendered at --fps 30/1 (its average is " + average + ")",
            false },
        { "f.avi", {}, "it is rendered at its average, " + average + ": .avi holds one rate, so the sound",
            false },
        { "f_%04d.png", {}, "its frames are written as numbered images, which keep no times", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        ScratchFolder out;
        std::vector<std::string> args { "render", "-i", folder / "vfr.mkv", "-o", out / c.output };
        args.insert(args.end(), c.fps.begin(), c.fps.end());
        const ProgramRun run = RunOrnavel(args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find("variable frame rate; " + c.said), std::string::npos) << run.err;
        const nlohmann::json made = InfoOf(out / c.output);
        EXPECT_EQ(made["frames"]["count"], 10);
        if (std::string(c.output).find('%') != std::string::npos)
            continue; // a sequence has no rate
        EXPECT_EQ(made["rate"]["variable"], c.variable);
        // AVI keeps the rate to a few digits (16071/1000 as 193/12).
        const auto rate = [](const nlohmann::json& of) {
            return of["rate"]["num"].get<double>() / of["rate"]["den"].get<double>();
        };
        if (!c.variable) {
            const double expected = c.fps.empty() ? rate(info) : 30.0;
            EXPECT_NEAR(rate(made), expected, expected * 0.001);
        }
    }
}

namespace {
    // 32x18 frames at 10 fps that all differ, with a band of full
    // transparency moving across them; seconds long.
    std::string AnimationFrames(const char* seconds)
    {
        return std::string("nullsrc=s=32x18:r=10:d=") + seconds
            + ",format=rgba,geq=r='mod(X*8+N*40,256)':g='mod(Y*14+N*26,256)':b='mod(X+Y+N*50,256)':"
              "a='if(lt(mod(X+N*5,32),10),0,255)'";
    }

    // A GIF's palette keeps one entry for the transparent pixels.
    void MakeAnimatedGif(const std::string& path, const char* seconds)
    {
        Ffmpeg({ "-f", "lavfi", "-i",
            AnimationFrames(seconds)
                + ",split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128",
            path });
    }
} // namespace

// Animated GIF and PNG files are movies: every frame with its transparency
// and depth, --frames inside them, their rate, and info as a movie.
TEST(FootageIn, AnimatedGifAndPngAreMovies)
{
    ScratchFolder folder;
    MakeAnimatedGif(folder / "anim.gif", "0.6");
    // 16-bit samples whose low bytes move too, partly transparent.
    Ffmpeg({ "-f", "lavfi", "-i",
        "nullsrc=s=32x18:r=10:d=0.6,format=rgba64le,geq=r='mod(X*2053+N*10007,65536)':"
        "g='mod(Y*3607+N*6007,65536)':b='mod((X+Y)*1031+N*12345,65536)':"
        "a='if(lt(mod(X+N*5,32),10),0,32768+X*997+Y*41+N*300)'",
        "-f", "apng", "-pix_fmt", "rgba64be", folder / "anim.png" });
    struct Animation {
        const char* name;
        const char* depth;
    };
    for (const Animation animation : { Animation { "anim.gif", "8" }, Animation { "anim.png", "16" } }) {
        SCOPED_TRACE(animation.name);
        const std::string path = folder / animation.name;
        const nlohmann::json info = InfoOf(path);
        EXPECT_EQ(info["kind"], "movie");
        EXPECT_EQ(info["frames"], (nlohmann::json { { "first", 0 }, { "last", 5 }, { "count", 6 } }));
        EXPECT_EQ(info["rate"]["num"], 10);
        EXPECT_EQ(info["rate"]["den"], 1);
        EXPECT_EQ(info["depth"], animation.depth);
        EXPECT_EQ(info["alpha"], true);
        EXPECT_FALSE(info.contains("note")) << info.value("note", ""); // whole, at a constant rate

        const std::string prefix = folder / (std::string(animation.name) + "_");
        Ffmpeg({ "-i", path, "-start_number", "0", prefix + "%04d.png" });
        // The frames ffmpeg decodes are partly transparent.
        const FileImage third = ReadImageFile(prefix + "0003.png");
        ASSERT_EQ(third.depth(), animation.depth == std::string("8") ? Depth::Bits8 : Depth::Bits16);
        const bool transparent = std::visit(
            [](const auto& samples) {
                for (size_t i = 3; i < samples.size(); i += 4)
                    if (samples[i] == 0)
                        return true;
                return false;
            },
            third.samples);
        EXPECT_TRUE(transparent);
        ExpectStillsOfEachFrame(path, { "--rotation", "0:0 5:90" }, prefix, 0, 5);
        ExpectStillsOfEachFrame(
            path, { "--frames", "3-5", "--shutter-angle", "180", "--mirroring", "Wheel" }, prefix, 3, 5);
    }

    // Delays of 0.1 s, then 0.5 s: the average rate, with a note.
    Ffmpeg({ "-f", "lavfi", "-i", "testsrc=s=32x18:r=10", "-frames:v", "6", "-vf",
        "setpts='if(lt(N,3),N,5*N-12)/(10*TB)'", "-fps_mode", "passthrough", folder / "slowing.gif" });
    const nlohmann::json slowing = InfoOf(folder / "slowing.gif");
    EXPECT_EQ(slowing["rate"]["variable"], true);
    EXPECT_NEAR(slowing["rate"]["fps"].get<double>(), 5.0 / 1.3, 0.01);
    const ProgramRun run
        = RunOrnavel({ "render", "-i", folder / "slowing.gif", "-o", folder / "s_%04d.png" });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("variable frame rate"), std::string::npos) << run.err;
}

// Pictures of one image stay stills, files of several images that are no
// animation stay refused, and a damaged file gets one line.
TEST(FootageIn, SingleImagesPagesAndDamagedAnimations)
{
    ScratchFolder folder;
    Ffmpeg({ "-f", "lavfi", "-i", AnimationFrames("0.1"), "-frames:v", "1", folder / "one.gif" });
    Ffmpeg({ "-f", "lavfi", "-i", AnimationFrames("0.1"), "-frames:v", "1", folder / "one.png" });
    // A PNG whose animation control chunk announces a single frame.
    {
        std::string png = FileBytes(folder / "one.png");
        std::string chunk("\0\0\0\x08"
                          "acTL\0\0\0\x01\0\0\0\0",
            16);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), 12);
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(char((crc >> shift) & 0xFF));
        png.insert(8 + 25, chunk); // after the signature and the header chunk
        std::ofstream(folder / "single-frame.png", std::ios::binary) << png;
    }
    ASSERT_EQ(RunProgram("oiiotool",
                  { "--pattern", "constant:color=1,0,0", "32x18", "3", "--pattern", "constant:color=0,1,0",
                      "32x18", "3", "--siappend", "-o", folder / "pages.tif" })
                  .exitStatus,
        0);
    MakeAnimatedGif(folder / "two.gif", "0.2");
    const std::string two = FileBytes(folder / "two.gif");
    // Cut inside the first image, and inside the second.
    std::ofstream(folder / "cut-first.gif", std::ios::binary) << two.substr(0, 900);
    std::ofstream(folder / "cut-second.gif", std::ios::binary) << two.substr(0, two.size() - 20);
    // Cut inside the third: the two frames before the cut, with a note.
    MakeAnimatedGif(folder / "three.gif", "0.3");
    const std::string three = FileBytes(folder / "three.gif");
    std::ofstream(folder / "cut-third.gif", std::ios::binary) << three.substr(0, three.size() - 20);
    {
        ScratchFolder out;
        const ProgramRun run
            = RunOrnavel({ "render", "-i", folder / "cut-third.gif", "-o", out / "f_%04d.png" });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find("is it cut short?"), std::string::npos) << run.err;
        EXPECT_EQ(out.Names().size(), 2u);
        EXPECT_EQ(RunOrnavel({ "render", "-i", folder / "three.gif", "-o", out / "g_%04d.png" }).err, "");
    }

    for (const char* still : { "one.gif", "one.png", "single-frame.png" }) {
        SCOPED_TRACE(still);
        EXPECT_EQ(InfoOf(folder / still)["kind"], "image");
        EXPECT_EQ(
            RunOrnavel({ "render", "-i", folder / still, "-o", folder / "out.png", "--quiet" }).exitStatus,
            0);
    }
    struct Case {
        const char* name;
        std::vector<const char*> message;
    };
    const Case cases[] = {
        { "pages.tif", { "cannot read the input image", "pages.tif", "more than one image" } },
        { "cut-first.gif", { "cannot read the input image", "cut-first.gif" } },
        { "cut-second.gif", { "cut-second.gif", "only its first frame", "cut short or damaged" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder out;
        const ProgramRun run
            = RunOrnavel({ "render", "-i", folder / c.name, "-o", out / "f_%04d.png", "--quiet" });
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        for (const char* part : c.message)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        EXPECT_TRUE(out.Names().empty());
    }
}

} // namespace ornavel::cli::test
