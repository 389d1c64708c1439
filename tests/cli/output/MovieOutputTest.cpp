// Movies as the renderer writes them: each codec in the containers that hold
// it, with the colour tags a player needs; codecs and quality settings a
// container or codec cannot take, refused before anything is rendered;
// colours that survive a lossy round trip; and a lossless movie whose every
// frame is the still of that frame, bit for bit; lossy frames that do not
// depend on the CPUs the render was given.
#include "ImageFile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sched.h>

namespace ornavel::cli::test {

namespace {
    // The alpha notes checked below depend on this picture having an alpha channel. One test also
    // renders it after changing the current folder, so the golden folder has to be an absolute
    // path.
    const std::string kInput = std::string(ORNAVEL_GOLDEN_DIR) + "/input.png";

    // With -count_frames ffprobe reads the whole stream, so nb_read_frames counts the frames
    // really found in it rather than a figure from the container's header. ffprobe writes that
    // count as a JSON string, which is why callers compare it with "4" and not 4.
    nlohmann::json ProbeVideo(const std::string& path)
    {
        const ProgramRun probe = RunProgram("ffprobe",
            { "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                "stream=codec_name,profile,pix_fmt,width,height,nb_read_frames,color_range,color_space,"
                "color_transfer,color_primaries",
                "-of", "json", path });
        // This only records a failure and goes on, since ASSERT cannot be used in a function that
        // returns a value. The parse below then throws if ffprobe printed no JSON.
        EXPECT_EQ(probe.exitStatus, 0) << probe.err;
        return nlohmann::json::parse(probe.out)["streams"][0];
    }

    // Every frame of a movie as raw samples of ffmpeg's pixel format.
    std::string DecodeFrames(
        const std::string& path, const std::string& pixelFormat, const std::vector<std::string>& filter = {})
    {
        std::vector<std::string> args = { "-v", "error", "-i", path };
        // ffmpeg applies options to the next file named on its command line. The filter therefore
        // has to come after -i and before the closing "-", or it would not act on the output.
        args.insert(args.end(), filter.begin(), filter.end());
        args.insert(args.end(), { "-f", "rawvideo", "-pix_fmt", pixelFormat, "-" });
        const ProgramRun run = RunProgram("ffmpeg", args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run.out;
    }

    // The bytes are taken as they lie in memory, so 16-bit samples come out in the machine's own
    // byte order. Comparing them with ffmpeg's rgba64le needs a little-endian machine.
    std::string SampleBytes(const FileImage& image)
    {
        // The variant's alternative decides the sample size: 8-bit samples give one byte each,
        // 16-bit samples two. The samples[0] inside sizeof is never evaluated, so an empty image
        // is no problem here.
        return std::visit(
            [](const auto& samples) {
                return std::string(
                    reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(samples[0]));
            },
            image.samples);
    }
} // namespace

TEST(MovieOutput, CodecsInTheirContainersWithColourTags)
{
    // codec is what the command line asks for and codecName is what ffprobe must report. They
    // differ where the option is left out, as in the .mov row, which asks for nothing and must
    // give prores.
    struct Case {
        const char* name;
        const char* codec; // --video-codec; empty: the container's usual one
        const char* depth;
        const char* codecName;
        const char* pixelFormat;
        const char* matrix;
        const char* range;
    };
    // Depth alone does not settle the pixel format. At depth 16 h264 stays at 8 bits a sample,
    // while hevc and vp9 go to 10. ffv1 keeps RGB, so its rows expect the gbr matrix and full
    // range (pc) where the YUV codecs have bt709 and limited range (tv).
    const Case cases[] = {
        { "a.mp4", "", "8", "h264", "yuv420p", "bt709", "tv" },
        { "b.mkv", "h264", "16", "h264", "yuv420p", "bt709", "tv" },
        { "c.mp4", "hevc", "16", "hevc", "yuv420p10le", "bt709", "tv" },
        { "d.mov", "", "8", "prores", "yuva444p12le", "bt709", "tv" },
        { "e.mkv", "prores", "float", "prores", "yuva444p12le", "bt709", "tv" },
        { "f.mkv", "ffv1", "8", "ffv1", "bgra", "gbr", "pc" },
        { "g.mkv", "ffv1", "16", "ffv1", "gbrap16le", "gbr", "pc" },
        { "h.webm", "", "16", "vp9", "yuv420p10le", "bt709", "tv" },
        { "i.webm", "av1", "8", "av1", "yuv420p", "bt709", "tv" },
        { "j.m4v", "", "8", "h264", "yuv420p", "bt709", "tv" },
        { "k.m4v", "hevc", "16", "hevc", "yuv420p10le", "bt709", "tv" },
        { "l.ts", "", "16", "h264", "yuv420p", "bt709", "tv" },
        { "m.ts", "hevc", "8", "hevc", "yuv420p", "bt709", "tv" },
        { "n.avi", "", "8", "h264", "yuv420p", "bt709", "tv" },
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = { "render", "-i", kInput, "-o", folder / c.name, "--frames", "0-3",
            "--depth", c.depth, "--quiet" };
        // An empty codec leaves the option out altogether instead of passing an empty value, so
        // these rows test the container's own choice.
        if (*c.codec)
            args.insert(args.end(), { "--video-codec", c.codec });
        const ProgramRun run = RunOrnavel(args);
        // ASSERT leaves the whole test, not just this case, so a failed render also skips the rows
        // after it. The trace above tells which row it was.
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const nlohmann::json stream = ProbeVideo(folder / c.name);
        EXPECT_EQ(stream["codec_name"], c.codecName);
        EXPECT_EQ(stream["pix_fmt"], c.pixelFormat);
        EXPECT_EQ(stream["nb_read_frames"], "4");
        EXPECT_EQ(stream["color_primaries"], "bt709");
        EXPECT_EQ(stream["color_transfer"], "bt709");
        EXPECT_EQ(stream["color_space"], c.matrix);
        EXPECT_EQ(stream["color_range"], c.range);
    }
    // The deep ProRes is 4444 XQ.
    EXPECT_EQ(ProbeVideo(folder / "e.mkv")["profile"], "XQ");
}

TEST(MovieOutput, PixelsThatAreNotSquareKeepTheirShape)
{
    ScratchFolder folder;
    // An anamorphic movie, as DV and HDV cameras record.
    const std::string wide = folder / "wide.mp4";
    // setsar marks each stored pixel as 4/3 as wide as it is high, so the 96x64 picture is meant
    // to be shown 128 wide. The renders below must carry that ratio over unless told otherwise.
    const ProgramRun make = RunProgram("ffmpeg",
        { "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=96x64:r=25,setsar=4/3", "-frames:v", "2", "-c:v",
            "libx264", "-pix_fmt", "yuv420p", wide });
    ASSERT_EQ(make.exitStatus, 0) << make.err;
    struct Case {
        std::vector<std::string> args;
        const char* aspect;
    };
    // Downsampling by 2 across and 1 down halves the columns only, so each remaining pixel covers
    // twice the width: 4/3 times 2 is 8/3. The last row starts from a still picture and sets the
    // ratio by option instead.
    const Case cases[] = {
        { { "-i", wide, "-o", folder / "a.mp4" }, "4:3" },
        { { "-i", wide, "-o", folder / "b.mov" }, "4:3" },
        { { "-i", wide, "-o", folder / "c.webm" }, "4:3" },
        { { "-i", wide, "-o", folder / "d.mkv", "--video-codec", "ffv1" }, "4:3" },
        { { "-i", wide, "-o", folder / "e.mkv", "--downsample", "2,1" }, "8:3" },
        { { "-i", kInput, "-o", folder / "f.mp4", "--frames", "0-1", "--pixel-aspect", "10/11" }, "10:11" },
    };
    for (const Case& c : cases) {
        // Each row begins with -i, the input, -o and the output, so index 3 is the output path.
        // The probe below uses it too, so new options must go after these four.
        SCOPED_TRACE(c.args[3]);
        std::vector<std::string> args = { "render", "--quiet" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunOrnavel(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const ProgramRun probe = RunProgram("ffprobe",
            { "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=sample_aspect_ratio", "-of",
                "default=noprint_wrappers=1:nokey=1", c.args[3] });
        EXPECT_EQ(probe.out, std::string(c.aspect) + "\n");
    }
}

// A note is due only when frames can be transparent and the chosen encoding has no alpha. The
// cases cover both sources of transparency, the region of interest and the input's alpha channel,
// each with encodings that keep alpha and encodings that drop it.
TEST(MovieOutput, TransparencyTheCodecDropsIsNotedBeforeTheFirstFrame)
{
    // Outside the region of interest the frames are transparent; the input
    // picture has an alpha channel.
    const std::vector<std::string> holed = { "--roi", "0,0,100,100", "--downsample", "4" };
    const std::string roiNote
        = "ornavel: note: the region of interest leaves the rest of each frame transparent, but ";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string note; // the first line of what it says; empty: nothing
    };
    // The two .webm rows differ in depth: at 16 the movie is 10-bit vp9 and gets the note, without
    // the option it gets none. The note thus depends on the pixel format chosen, not on the
    // codec's name alone.
    const Case cases[] = {
        { "a.webm", { "--frames", "0-1", "--depth", "16" }, roiNote + "vp9 at 10 bits keeps no alpha" },
        { "b.mp4", { "--frames", "3-4" }, roiNote + "h264 keeps no alpha: the movie is opaque" },
        { "c.webm", { "--frames", "0-1" }, "" },
        { "d.mov", { "--frames", "0-1", "--depth", "16" }, "" },
        { "e.mp4", { "-i", kInput, "--frames", "0-1" },
            "ornavel: note: the input has an alpha channel, but h264 keeps no alpha" },
        { "f.mov", { "-i", kInput, "--frames", "0-1" }, "" },
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = { "render", "-o", folder / c.name };
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Rows that name an input are tested for that input's alpha, so they get no region of
        // interest, which could bring its own note. The check looks at the first option only, so
        // -i has to come first in a row and no row may have an empty list.
        if (c.options[0] != "-i")
            args.insert(args.end(), holed.begin(), holed.end());
        const ProgramRun run = RunOrnavel(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // Only the start is compared, as the note may say more after it. With an empty note this
        // compares two empty strings and holds for whatever was printed, so for those rows it is
        // the line count below that proves silence.
        EXPECT_EQ(run.err.substr(0, c.note.size()), c.note);
        EXPECT_EQ(CountLines(run.err), c.note.empty() ? 0 : 1) << run.err;
    }
    // Opaque frames lose nothing.
    const ProgramRun opaque
        = RunOrnavel({ "render", "-o", folder / "g.mp4", "--frames", "0-1", "--downsample", "4" });
    ASSERT_EQ(opaque.exitStatus, 0) << opaque.err;
    EXPECT_EQ(opaque.err, "");

    // Said before the first frame: an encoder that takes none still leaves
    // the note before the failure.
    ScratchFolder tools;
    // The temporary stream is closed at the end of this statement, so the script is fully written
    // before it is made executable and run.
    std::ofstream(tools / "ffmpeg") << "#!/bin/sh\necho 'no frames taken' >&2\nexit 1\n";
    std::filesystem::permissions(tools / "ffmpeg", std::filesystem::perms::owner_all);
    // PATH holds nothing but the scratch folder, so a lookup of ffmpeg there finds the script. The
    // script needs no PATH itself: its shell is named in full, and echo and exit are built into
    // it.
    const ProgramRun failed = RunOrnavel(
        { "render", "-i", kInput, "-o", folder / "h.mp4", "--frames", "0-20" }, { "PATH=" + tools.path() });
    EXPECT_EQ(failed.exitStatus, 2);
    // Searching backwards from position 0 can match only at the very start, so this requires the
    // note to come before everything else on standard error, the encoder's complaint included.
    EXPECT_EQ(
        failed.err.rfind("ornavel: note: the input has an alpha channel, but h264 keeps no alpha", 0), 0u)
        << failed.err;
    EXPECT_NE(failed.err.find("no frames taken"), std::string::npos) << failed.err;
}

TEST(MovieOutput, WhatACodecOrContainerCannotTakeIsRefusedBeforeRendering)
{
    struct Case {
        std::vector<std::string> options;
        const char* name;
        const char* message;
    };
    // Numeric limits are tried one step outside: 52 where h264 ends at 51, and preset 14 where av1
    // ends at 13. Messages are matched as fragments, and most include what would be accepted
    // instead, so a change to the supported lists shows up here.
    const Case cases[] = {
        { { "--video-codec", "ffv1" }, "a.mp4", ".mp4 cannot hold ffv1; name the output .mkv" },
        { { "--video-codec", "prores" }, "a.webm", "name the output .mov, .mkv" },
        { { "--video-codec", "h265" }, "a.mp4", "unknown codec \"h265\"" },
        { { "--crf", "52" }, "a.mp4", "--crf: h264 takes 0 to 51, not 52" },
        { { "--crf", "10" }, "a.mov", "--crf: prores takes no quality factor" },
        { { "--preset", "quick" }, "a.mp4", "--preset: h264 takes ultrafast" },
        { { "--preset", "fast" }, "a.webm", "--preset: vp9 takes no preset" },
        { { "--video-codec", "av1", "--preset", "14" }, "a.mkv", "from 0 (slowest) to 13" },
        { { "--video-codec", "vp9" }, "a.ts", ".ts cannot hold vp9; name the output .webm, .mkv, .mp4" },
        { { "--video-codec", "ffv1" }, "a.avi", ".avi cannot hold ffv1; name the output .mkv" },
        // Containers movies are read from but not written: said so, with those that are.
        { {}, "a.flv",
            "a.flv\" names a movie container the renderer does not write; it writes movies as "
            ".mp4, .mov, .webm, .mkv, .m4v, .ts, .avi" },
        { {}, "a.mpg", "names a movie container the renderer does not write" },
        { {}, "a.gif",
            "a.gif\" is one image; name a sequence (with %04d or #) or a movie (.mp4, .mov, .webm, "
            ".mkv, .m4v, .ts, .avi)" },
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A frame count no one would wait for: the refusal comes first.
        std::vector<std::string> args
            = { "render", "-o", folder / c.name, "--frames", "0-100000", "--quiet" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunOrnavel(args);
        EXPECT_EQ(run.exitStatus, 2);
        // The run is given --quiet, so this also requires that the option does not hide errors,
        // and that a refusal is a single line with no progress or follow-up message.
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // All cases share one folder, so a file left behind by one refusal, temporary or not,
        // fails this check for the later cases as well.
        EXPECT_TRUE(folder.Names().empty());
    }
}

TEST(MovieOutput, AFlatColourComesBackFromH264WithinTwoCodeValues)
{
    // Read back with the matrix and range the stream is tagged with, each
    // channel lands within 2 of what was rendered.
    ScratchFolder folder;
    // The format filter makes the source deliver RGB, so the PNG starts from 0x33, 0x66, 0xcc (51,
    // 102, 204) and the error measured later belongs to the renderer's conversion, the codec and
    // the decoding.
    const ProgramRun flat = RunProgram("ffmpeg",
        { "-v", "error", "-f", "lavfi", "-i", "color=c=0x3366cc:s=64x36,format=rgb24", "-frames:v", "1",
            folder / "flat.png" });
    ASSERT_EQ(flat.exitStatus, 0) << flat.err;
    const ProgramRun run = RunOrnavel(
        { "render", "-i", folder / "flat.png", "-o", folder / "flat.mp4", "--frames", "0-2", "--quiet" });
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Matrix and range are stated outright, so the conversion back does not rest on what ffmpeg
    // would assume. The two flags ask for precise rounding and full chroma, which keeps the
    // reader's own error out of the small tolerance.
    const std::string pixels = DecodeFrames(folder / "flat.mp4", "rgb24",
        { "-vf", "scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int" });
    // 64 x 36 pixels, 3 channels and 3 frames make 20736 bytes. A missing frame is caught here,
    // where the loop below would simply compare fewer bytes.
    ASSERT_EQ(pixels.size(), size_t(64 * 36 * 3 * 3));
    const int expected[3] = { 0x33, 0x66, 0xcc };
    int worst = 0;
    // The cast to uint8_t matters where char is signed: 0xcc would otherwise read as -52 and seem
    // 256 away from 204. Bytes run R, G, B without padding, so i % 3 picks the channel. Keeping
    // the maximum gives one result instead of a failure for each byte.
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(pixels[i])) - expected[i % 3]));
    EXPECT_LE(worst, 2);
}

TEST(MovieOutput, LosslessMovieFramesEqualTheStillsOfTheirFrames)
{
    struct Case {
        const char* depth;
        const char* pixelFormat;
    };
    const Case cases[] = { { "8", "rgba" }, { "16", "rgba64le" } };
    // The keys cover exactly the rendered frames, 10 to 14, so the picture keeps changing and a
    // frame that is shifted, repeated or out of order does not match its still. The shutter
    // options make each frame depend on moments around its own time as well.
    const std::vector<std::string> effect = { "--rotation", "10:0 14:90", "--center", "10:30,20 14:60,40",
        "--shutter-angle", "90", "--shutter-phase", "-45" };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        std::vector<std::string> args = { "render", "-i", kInput, "-o", folder / "clip.mkv", "--video-codec",
            "ffv1", "--frames", "10-14", "--depth", c.depth, "--quiet" };
        args.insert(args.end(), effect.begin(), effect.end());
        const ProgramRun run = RunOrnavel(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const std::string movie = DecodeFrames(folder / "clip.mkv", c.pixelFormat);

        std::string stills;
        // The stills are appended in frame order to match the layout of the decoded movie. Each
        // pass writes the same still.png again, so its samples must be read before the next
        // render.
        for (int frame = 10; frame <= 14; ++frame) {
            std::vector<std::string> still = { "render", "-i", kInput, "-o", folder / "still.png", "--frame",
                std::to_string(frame), "--depth", c.depth };
            still.insert(still.end(), effect.begin(), effect.end());
            const ProgramRun stillRun = RunOrnavel(still);
            ASSERT_EQ(stillRun.exitStatus, 0) << stillRun.err;
            stills += SampleBytes(ReadImageFile(folder / "still.png"));
        }
        // Sizes are compared first, so a wrong frame count is reported as such. The contents are
        // compared inside EXPECT_TRUE because EXPECT_EQ would print both raw buffers on failure.
        ASSERT_EQ(movie.size(), stills.size());
        EXPECT_TRUE(movie == stills);
    }
}

TEST(MovieOutput, LossyFramesAreTheSameOnOneCpuAndOnAll)
{
    // The CPUs this test may use: the first alone, and all of them.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The affinity mask is asked for instead of the machine's CPU count, because a container or
    // job runner may allow only some CPUs, and these need not start at 0.
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::string all;
    std::string first;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(static_cast<size_t>(cpu), &allowed))
            continue;
        if (!all.empty())
            all += ",";
        // This builds the list taskset expects. If CPUs 2, 3 and 6 are allowed, all becomes
        // "2,3,6" and first stays "2".
        all += std::to_string(cpu);
        if (first.empty())
            first = std::to_string(cpu);
    }
    // The two strings are equal when just one CPU was found. Both renders would then run under the
    // same conditions and the comparison would prove nothing, so the test is skipped rather than
    // passed.
    if (all == first)
        GTEST_SKIP() << "the test may use one CPU only";
    struct Case {
        const char* name;
        const char* codec;
        const char* depth;
    };
    // 480 x 270: tall enough for x264 to run 8 frame threads where it may.
    const Case cases[] = { { "a.mp4", "h264", "8" }, { "b.mkv", "h264", "16" }, { "c.mp4", "hevc", "8" },
        { "d.webm", "vp9", "8" }, { "e.mkv", "av1", "8" } };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string frames[2];
        for (int run = 0; run < 2; ++run) {
            // Child processes inherit the CPU set, so an encoder started by the renderer is bound
            // by it too. Both runs write the same path, which is why the checksums are taken
            // inside the loop, before the second run replaces the movie.
            const ProgramRun render = RunProgram("taskset",
                { "-c", run == 0 ? first : all, ORNAVEL_EXECUTABLE, "render", "-o", folder / c.name,
                    "--video-codec", c.codec, "--depth", c.depth, "--downsample", "4", "--frames", "0-11",
                    "--rotation", "0:0 11:90", "--quiet" });
            ASSERT_EQ(render.exitStatus, 0) << render.err;
            const ProgramRun sums
                = RunProgram("ffmpeg", { "-v", "error", "-i", folder / c.name, "-f", "framemd5", "-" });
            ASSERT_EQ(sums.exitStatus, 0) << sums.err;
            frames[run] = sums.out;
        }
        // framemd5 prints a line for each frame, so differing line counts point to lost or extra
        // frames, while equal counts with different text point to changed pictures or times.
        EXPECT_EQ(CountLines(frames[0]), CountLines(frames[1]));
        EXPECT_TRUE(frames[0] == frames[1]) << "on CPU " << first << ":\n"
                                            << frames[0] << "on CPUs " << all << ":\n"
                                            << frames[1];
    }
}

TEST(MovieOutput, TheInputsAudioCutToTheRenderedFrames)
{
    // Two seconds at 25 fps with a tone; frames 10 to 34 last one second.
    ScratchFolder folder;
    // With -g 50 one keyframe can serve the whole 50-frame clip, so frame 10 is normally not a
    // keyframe and the cut, 0.4 seconds in, does not fall at a convenient place to start reading.
    const ProgramRun clip = RunProgram("ffmpeg",
        { "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=2", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-g", "50", "-pix_fmt",
            "yuv420p", "-c:a", "aac", folder / "clip.mp4" });
    ASSERT_EQ(clip.exitStatus, 0) << clip.err;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* audioCodec; // empty: no audio stream
    };
    // The clip's sound is aac, so the rows expecting aac show containers that can take it as it
    // is, while .webm must end up with opus and .avi with 16-bit PCM.
    const Case cases[] = {
        { "copied.mp4", {}, "aac" },
        { "encoded.webm", {}, "opus" },
        { "lossless.mkv", { "--video-codec", "ffv1" }, "aac" },
        { "copied.m4v", {}, "aac" },
        { "copied.ts", {}, "aac" },
        { "encoded.avi", {}, "pcm_s16le" },
        { "silent.mp4", { "--no-audio" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args
            = { "render", "-i", folder / "clip.mp4", "-o", folder / c.name, "--frames", "10-34", "--quiet" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunOrnavel(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const ProgramRun probe = RunProgram("ffprobe",
            { "-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_name:format=duration",
                "-of", "json", folder / c.name });
        ASSERT_EQ(probe.exitStatus, 0) << probe.err;
        const nlohmann::json streams = nlohmann::json::parse(probe.out)["streams"];
        // Without an audio stream there is nothing to decode, and ffmpeg would fail on the 0:a
        // mapping below, so the case ends here.
        if (!*c.audioCodec) {
            EXPECT_TRUE(streams.empty());
            continue;
        }
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0]["codec_name"], c.audioCodec);
        // The audio itself, decoded: one second of samples, give or take a
        // packet of the codec.
        const ProgramRun samples = RunProgram("ffmpeg",
            { "-v", "error", "-i", folder / c.name, "-map", "0:a", "-f", "s16le", "-ac", "1", "-ar", "48000",
                "-" });
        ASSERT_EQ(samples.exitStatus, 0) << samples.err;
        // The decoder was told to give mono 16-bit samples at 48000 a second, so one second is
        // 96000 bytes whatever the codec. The tolerance of 0.03 s is 1440 samples: room for one
        // aac packet of 1024, but not for two.
        const double seconds = double(samples.out.size()) / 2.0 / 48000.0;
        EXPECT_NEAR(seconds, 1.0, 0.03);
    }
}

TEST(MovieOutput, AMovieOfAnyNameIsCheckedAsItself)
{
    // The finished movie is named to its check in a list, where quotes,
    // spaces, escapes and protocol-like names must keep their meaning; a
    // name read as another file would fail the check or count its frames.
    // A name with a line break cannot be listed and is checked directly.
    ScratchFolder folder;
    // Each name aims at a different reading: quotes that could end a quoted string, a backslash
    // and shell characters, a prefix that looks like a protocol, and a line break.
    const std::string names[] = {
        "it's a 'quote'.mkv",
        "back\\slash ; $(echo) & #1.mp4",
        "file:pipe:0.mov",
        "two\nlines.webm",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ProgramRun run
            = RunOrnavel({ "render", "-i", kInput, "-o", folder / name, "--frames", "0-2", "--quiet" });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // The file: prefix makes ffprobe take the rest as a plain path, so the check itself cannot
        // misread these names. The slash binds before the plus, so the prefix goes in front of the
        // joined path.
        EXPECT_EQ(ProbeVideo("file:" + folder / name)["nb_read_frames"], "3");
    }
    // A name relative to the current folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back right after the render,
    // before any check and before the scratch folder goes out of scope. A failed render is then
    // only an EXPECT, and later tests still start from the usual folder.
    std::filesystem::current_path(folder.path());
    const ProgramRun run
        = RunOrnavel({ "render", "-i", kInput, "-o", "here.mkv", "--frames", "0-2", "--quiet" });
    std::filesystem::current_path(before);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ProbeVideo(folder / "here.mkv")["nb_read_frames"], "3");
}

} // namespace ornavel::cli::test
