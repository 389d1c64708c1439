// Movies through pipes as ffmpeg's own tools pass them: `ffmpeg ... -f nut -
// | ornavel render -i - -o - --format nut | ffmpeg -i - ...`. Each run is one
// shell pipeline with pipefail and a time bound; every end of it is a file or
// a program that reads to its end, so nothing depends on timing.
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ornavel::cli::test {

namespace {
    // Every command of the pipeline is stopped after this long.
    constexpr const char* kBound = "timeout 120 ";

    // The script run by bash in folder with pipefail, ornavel as $ORNAVEL.
    ProgramRun Pipeline(const ScratchFolder& folder, const std::string& script)
    {
        return RunProgram("bash", { "-c", "set -o pipefail; cd '" + folder.path() + "' && " + script },
            { std::string("ORNAVEL=") + ORNAVEL_EXECUTABLE });
    }

    // A second of 64x48 H.264 at 25 fps with a sound track.
    void MakeInput(const ScratchFolder& folder)
    {
        const ProgramRun made = RunProgram("ffmpeg",
            { "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
                "sine=frequency=440", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                folder / "in.mp4" });
        ASSERT_EQ(made.exitStatus, 0) << made.err;
    }

    // The decoded video frames' checksums, one a line, of what a command
    // writes (ffmpeg reading it from a pipe).
    std::string FrameSums(const std::string& reader)
    {
        return reader + " | " + kBound
            + "ffmpeg -v error -i - -map 0:v -f framemd5 - | grep -v '^#' | awk -F, '{print $NF}'";
    }

    const std::string kPipedIn = std::string(kBound) + "ffmpeg -v error -i in.mp4 -c copy -f nut - | ";
} // namespace

TEST(Pipes, AMovieThroughPipesHasTheFramesOfAFileRender)
{
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeInput(folder));
    const ProgramRun file = Pipeline(folder,
        std::string(kBound) + "$ORNAVEL render -i in.mp4 -o file.mkv --quiet && "
            + FrameSums("cat file.mkv"));
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    ASSERT_EQ(CountLines(file.out), 25) << file.out;
    // Each container is read by ffmpeg straight from the pipe: mp4 only
    // when fragmented.
    for (const char* container : { "nut", "mkv", "mp4" }) {
        SCOPED_TRACE(container);
        const ProgramRun piped = Pipeline(folder,
            FrameSums(kPipedIn + kBound + "$ORNAVEL render -i - -o - --format " + container + " 2> err.txt")
                + " && cat err.txt >&2");
        ASSERT_EQ(piped.exitStatus, 0) << piped.err;
        EXPECT_EQ(piped.out, file.out);
        // The notes go to standard error; the movie alone went to the reader.
        EXPECT_NE(
            piped.err.find("the sound of the movie on standard input is not carried"), std::string::npos)
            << piped.err;
    }
}

TEST(Pipes, AnHdr10MovieOnAPipeKeepsEveryFrameAndItsMetadata)
{
    ScratchFolder folder;
    // Its first frame is decoded to read the metadata before the rest: the
    // frames must still all come, once each and in order.
    const ProgramRun made = RunProgram("ffmpeg",
        { "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "12", "-pix_fmt",
            "yuv420p10le", "-c:v", "libx265", "-x265-params",
            "log-level=error:bframes=3:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)"
            "WP(15635,16450)L(10000000,50):max-cll=1000,400",
            "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc",
            folder / "hdr10.mkv" });
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string lossless = " --video-codec ffv1 --depth 16 --quiet";
    const ProgramRun file = Pipeline(folder,
        std::string(kBound) + "$ORNAVEL render -i hdr10.mkv -o file.mkv" + lossless + " && "
            + FrameSums("cat file.mkv"));
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    ASSERT_EQ(CountLines(file.out), 12) << file.out;
    const std::string pipedIn = std::string(kBound) + "ffmpeg -v error -i hdr10.mkv -c copy -f nut - | ";
    const ProgramRun piped = Pipeline(folder,
        FrameSums(pipedIn + kBound + "$ORNAVEL render -i - -o - --format nut" + lossless + " 2> /dev/null"));
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);

    const ProgramRun hevc = Pipeline(folder,
        pipedIn + kBound + "$ORNAVEL render -i - -o hevc.mkv --video-codec hevc --quiet && " + kBound
            + "$ORNAVEL info -i hevc.mkv --json");
    ASSERT_EQ(hevc.exitStatus, 0) << hevc.err;
    const nlohmann::json info = nlohmann::json::parse(hevc.out, nullptr, false);
    ASSERT_TRUE(info.is_object()) << hevc.out;
    EXPECT_EQ(info["colour"]["hdr10"],
        nlohmann::json::parse(R"({"masteringDisplay": {"red": [0.68, 0.32], "green": [0.265, 0.69],
            "blue": [0.15, 0.06], "white": [0.3127, 0.329], "minLuminance": 0.005, "maxLuminance": 1000},
            "contentLight": {"maxCll": 1000, "maxFall": 400}})"))
        << hevc.out;
}

TEST(Pipes, AFrameRangeFromAPipeIsTheSameRangeOfTheFile)
{
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeInput(folder));
    const ProgramRun file = Pipeline(folder,
        std::string(kBound) + "$ORNAVEL render -i in.mp4 -o file.mkv --frames 17-21 --quiet && "
            + FrameSums("cat file.mkv"));
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    ASSERT_EQ(CountLines(file.out), 5);
    const ProgramRun piped = Pipeline(folder,
        FrameSums(kPipedIn + kBound + "$ORNAVEL render -i - -o - --format mkv --frames 17-21 --quiet"));
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
}

TEST(Pipes, AStandardInputThatIsAFileIsReadAsThatFile)
{
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeInput(folder));
    // It can be indexed: its sound goes along, and a frame is found by a seek.
    const ProgramRun run = Pipeline(folder,
        std::string(kBound) + "$ORNAVEL render -i - -o out.mkv --quiet < in.mp4 && " + kBound
            + "$ORNAVEL render -i - -o still.png --frame 12 --quiet < in.mp4 && ffprobe -v error "
              "-show_entries "
              "stream=codec_type -of csv=p=0 out.mkv");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "video\naudio\n");
}

TEST(Pipes, AMovieFileRenderedToStandardOutputKeepsItsSound)
{
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeInput(folder));
    const ProgramRun run = Pipeline(folder,
        std::string(kBound) + "$ORNAVEL render -i in.mp4 -o - --format mp4 --quiet | " + kBound
            + "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 -");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "video\naudio\n");
}

TEST(Pipes, InfoDescribesAPipedMovieWithoutCountingIt)
{
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeInput(folder));
    const ProgramRun run = Pipeline(folder, kPipedIn + kBound + "$ORNAVEL info -i -");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("Size        64x48"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Rate        25/1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Frames      from 0, not counted"), std::string::npos) << run.out;
}

TEST(Pipes, APipedMovieIsDescribedAsItsFileIs)
{
    ScratchFolder folder;
    // What the decoder tells of a pipe stands in for ffprobe's answer on a
    // file: tags, depth, aspect, rate, fields and timecode must come out the
    // same. Matroska on the pipe keeps them all.
    const std::vector<std::string> fixtures[] = {
        { "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30000/1001", "-t", "0.5", "-c:v", "libx264",
            "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace",
            "bt2020nc", "-aspect", "16:9", "-timecode", "01:00:00;00", folder / "hdr.mov" },
        { "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-t", "0.5", "-c:v", "libx264", "-flags",
            "+ilme+ildct", "-top", "1", "-x264-params", "tff=1", folder / "fields.mkv" },
        { "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=24,format=rgba", "-t", "0.5", "-c:v", "ffv1",
            folder / "rgba.mkv" },
        // HDR10 as a camera writes it: the mastering display and light
        // levels only in the first frame's SEI messages.
        { "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "3", "-pix_fmt", "yuv420p10le",
            "-c:v", "libx265", "-x265-params",
            "log-level=error:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
            "L(10000000,50):max-cll=1000,400",
            "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc",
            folder / "hdr10.mkv" },
    };
    // Frames, sound and notes are where a pipe differs, by design.
    const auto described = [](const std::string& json) {
        nlohmann::json info = nlohmann::json::parse(json, nullptr, false);
        for (const char* key : { "input", "frames", "audio", "note" })
            info.erase(key);
        return info;
    };
    for (const std::vector<std::string>& fixture : fixtures) {
        SCOPED_TRACE(fixture.back());
        std::vector<std::string> args = { "-v", "error" };
        args.insert(args.end(), fixture.begin(), fixture.end());
        const ProgramRun made = RunProgram("ffmpeg", args);
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        const ProgramRun file = RunOrnavel({ "info", "-i", fixture.back(), "--json" });
        const ProgramRun piped = Pipeline(folder,
            std::string(kBound) + "ffmpeg -v error -i '" + fixture.back() + "' -c copy -f matroska - | "
                + kBound + "$ORNAVEL info -i - --json");
        ASSERT_EQ(file.exitStatus, 0) << file.err;
        ASSERT_EQ(piped.exitStatus, 0) << piped.err;
        EXPECT_EQ(described(piped.out), described(file.out)) << file.out << piped.out;
    }
}

TEST(Pipes, WhatAPipeCannotDoIsRefusedWithAMessage)
{
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeInput(folder));
    struct Case {
        std::string command;
        const char* message;
        // Refused before a frame is read; else the movie written up to the
        // failure has gone to the reader already.
        bool beforeRendering = true;
    };
    const Case cases[] = {
        { "render -i in.mp4 -o -",
            "-o -: name the container of the movie written to standard output with "
            "--format (mp4, mov, webm, mkv, m4v, ts, nut)" },
        { "render -i in.mp4 -o - --format png",
            "--format: \"png\" is not a container the renderer writes to "
            "standard output" },
        // An AVI's header and index are written last, which a pipe cannot go back for.
        { "render -i in.mp4 -o - --format avi",
            "\"avi\" is not a container the renderer writes to standard output" },
        { "render -i in.mp4 -o out.mkv --format mkv", "--format: \"out.mkv\" names its own container" },
        { "render -i in.mp4 -o - --format mkv --progress-fd 1",
            "--progress-fd 1: standard output carries the movie" },
        { "render -i in.mp4 -o - --format ts --video-codec ffv1",
            "--format ts cannot hold ffv1; --format mkv, nut can" },
        { "render -i - -o still.png --frame 3",
            "--frame 3: a movie on standard input is read once, in order, and "
            "cannot be sought; --frames 3-3 decodes and drops" },
        { "render -i - -o - --format mkv --frames 20-30",
            "frame 25 of the movie on standard input: the movie ends before it: it holds frames 0-24",
            false },
        { "preview -i -", "-i -: the preview seeks in its input" },
        { "farm submit -i - -o out.mkv", "-i -: the farm's chunks each seek in the input" },
        { "farm submit -i in.mp4 -o - --format nut", "-o -: the farm joins its chunks into a file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The input's writer may find its reader gone: only ornavel's status counts.
        const ProgramRun run = Pipeline(folder,
            "{ ffmpeg -v error -i in.mp4 -c copy -f nut - 2> /dev/null; true; } | " + std::string(kBound)
                + "$ORNAVEL " + c.command);
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.beforeRendering) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(Pipes, NotesAndErrorsNameAPipedInputAsTheMovieOnStandardInput)
{
    ScratchFolder folder;
    struct Case {
        std::string writer; // what writes standard input
        std::string render; // ornavel render's options after "-i - -o -"
        int status;
        std::vector<const char*> said;
    };
    const Case cases[] = {
        { "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -t 0.4 -pix_fmt yuv420p10le -c:v libx264 "
          "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -f nut -",
            "--format mkv --deinterlace", 0,
            { "--deinterlace: the movie on standard input is not interlaced",
                "the movie on standard input is HDR (HLG) with bt2020 primaries and more than 8 bits" } },
        { "ffmpeg -v error -f lavfi -i sine=frequency=440 -t 0.4 -f nut -", "--format mkv", 2,
            { "cannot read the movie on standard input: it has no video stream" } },
        { "true", "--format mkv", 2,
            { "cannot read the movie on standard input: it is empty; pipe a movie into it, as "
              "`ffmpeg -i IN -f nut -` writes one" } },
        // An MP4 as a camera or phone writes it: its index after its samples,
        // more of them than a pipe's reader keeps to look back in.
        { "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v libx264 -qp 0 last.mp4 && "
          "cat last.mp4",
            "--format mkv", 2,
            { "cannot read the movie on standard input: its index comes after its samples (an MP4 or MOV not "
              "written for streaming), which a pipe cannot go back for; pipe it with "
              "`ffmpeg -i IN -c copy -f nut -`, or name its file with -i" } },
        { "yes 'no movie here' | head -c 4000", "--format mkv", 2,
            { "cannot read the movie on standard input: its start is no movie ffmpeg reads (Invalid data "
              "found when processing input); pipe a movie into it, as `ffmpeg -i IN -f nut -` writes one" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        const ProgramRun run = Pipeline(folder,
            "{ " + c.writer + " 2> /dev/null; true; } | " + kBound + "$ORNAVEL render -i - -o - " + c.render
                + " > out.mkv");
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        for (const char* part : c.said)
            EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
        EXPECT_EQ(run.err.find("\"-\""), std::string::npos) << run.err;
    }
}

TEST(Pipes, AReaderThatClosesEarlyEndsTheRenderWithAnError)
{
    ScratchFolder folder;
    // Two seconds of lossless 320x240 make megabytes, far more than the
    // reader takes and a pipe holds: the encoder's writes must fail.
    const ProgramRun run = Pipeline(folder,
        std::string(kBound)
            + "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v ffv1 -f nut - | " + kBound
            + "$ORNAVEL render -i - -o - --format mkv --video-codec ffv1 --quiet 2> err.txt | head -c 1000 "
              "> /dev/null; echo \"${PIPESTATUS[1]}\"; cat err.txt >&2");
    EXPECT_EQ(run.out, "2\n") << run.err;
    EXPECT_NE(
        run.err.find("cannot write the movie to standard output: the reader of standard output closed it "
                     "before the movie was whole"),
        std::string::npos)
        << run.err;
}

} // namespace ornavel::cli::test
