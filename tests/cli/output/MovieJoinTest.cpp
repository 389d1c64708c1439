// Movies joined from parts by copying, as the farm joins its chunks: parts
// rendered apart and joined under the input's sound give the single render's
// frames, frame times and sound, in containers that round times (Matroska)
// and in those that do not (QuickTime); a part that holds fewer frames than
// it should is refused and nothing is left under the output's name.
#include "MovieJoin.h"
#include "CliError.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ornavel::cli::test {

namespace {
    std::string Output(const std::string& program, const std::vector<std::string>& args)
    {
        const ProgramRun run = RunProgram(program, args);
        EXPECT_EQ(run.exitStatus, 0) << program << ": " << run.err;
        return run.out;
    }

    // Every decoded frame's checksum and every packet's time; and the sound.
    std::string Frames(const std::string& path)
    {
        return Output("ffmpeg", { "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-" })
            + Output("ffprobe",
                { "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts,dts", "-of", "csv",
                    path });
    }
    std::string Sound(const std::string& path)
    {
        return Output("ffmpeg", { "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-" });
    }

    MovieFormat FormatOf(const std::string& container, VideoCodec codec, const std::string& clip)
    {
        MovieFormat format { ChooseVideoEncoding(
                                 container, { codec, std::nullopt, "" }, minihost::Depth::Bits8),
            64, 36, 24, 1, {}, 1, 1, "", "" };
        // Frames 5 to 28 of the clip: 24 frames from 5/24 s on.
        format.audio = { clip, 5.0 / 24, 1.0, { AudioStream { 1, "aac", 48000, 1 } } };
        return format;
    }
} // namespace

TEST(MovieJoin, PartsCopiedTogetherAreTheSingleRender)
{
    ScratchFolder folder;
    const std::string clip = folder / "clip.mp4";
    Output("ffmpeg",
        { "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=24:d=2", "-f", "lavfi", "-i",
            "sine=f=440:r=48000:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", clip });
    struct Case {
        const char* container;
        VideoCodec codec;
        const char* name;
    };
    for (const Case& c :
        { Case { "mkv", VideoCodec::Ffv1, "ffv1" }, Case { "mov", VideoCodec::ProRes, "prores" } }) {
        SCOPED_TRACE(c.container);
        const std::string extension = std::string(".") + c.container;
        const std::vector<std::string> effect
            = { "-i", clip, "--video-codec", c.name, "--rotation", "0:0 30:90", "--quiet" };
        std::vector<std::string> single
            = { "render", "-o", folder / ("single" + extension), "--frames", "5-28" };
        single.insert(single.end(), effect.begin(), effect.end());
        ASSERT_EQ(RunOrnavel(single).exitStatus, 0);
        // Parts of 7, 9 and 8 frames: boundaries that fall between the
        // milliseconds Matroska keeps.
        std::vector<MoviePart> parts;
        for (const auto& [first, last] :
            { std::pair { 5, 11 }, std::pair { 12, 20 }, std::pair { 21, 28 } }) {
            const std::string part = folder / ("part" + std::to_string(first) + extension);
            std::vector<std::string> args = { "render", "-o", part, "--frames",
                std::to_string(first) + "-" + std::to_string(last), "--no-audio" };
            args.insert(args.end(), effect.begin(), effect.end());
            ASSERT_EQ(RunOrnavel(args).exitStatus, 0);
            std::string reason;
            ASSERT_EQ(CountPartFrames(part, reason), last - first + 1) << reason;
            parts.push_back({ part, last - first + 1 });
        }
        const MovieFormat format = FormatOf(c.container, c.codec, clip);
        {
            PendingFile file(folder / ("joined" + extension));
            JoinMovieParts(file, format, parts, folder.path());
        }
        EXPECT_EQ(Frames(folder / ("single" + extension)), Frames(folder / ("joined" + extension)));
        const std::string sound = Sound(folder / ("single" + extension));
        EXPECT_FALSE(sound.empty());
        EXPECT_EQ(sound, Sound(folder / ("joined" + extension)));

        // A part said to hold more frames than it does.
        parts[1].frames += 1;
        {
            PendingFile file(folder / ("short" + extension));
            EXPECT_THROW(JoinMovieParts(file, format, parts, folder.path()), InputError);
        }
        EXPECT_FALSE(std::filesystem::exists(folder / ("short" + extension)));
    }
    // Nothing of the joins is left beside the movies.
    for (const std::string& name : folder.Names())
        EXPECT_NE(name[0], '.') << name;
}

} // namespace ornavel::cli::test
