// The one decision of what an input is, on files made here.
#include "InputKind.h"
#include "CliError.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ornavel::cli::test {

// Makes small movies, GIFs, a PNG, a text file and a folder in a scratch folder, then checks the
// kind ClassifyInput gives for each path in a table. The files must exist before the table is
// walked, since some names are told apart only by content: one.gif and anim.gif differ in frame
// count alone. A last name is expected to throw InputError.
TEST(InputKind, EachKindFromItsNameAndContent)
{
    ScratchFolder folder;
    const auto ffmpeg = [](std::vector<std::string> args) {
        // Each caller's list starts with the lavfi source, so it lands right after "-i", and its
        // output options and path follow.
        args.insert(
            args.begin(), { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i" });
        const ProgramRun run = RunProgram("ffmpeg", args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    };
    // Ten frames a second for 0.3 s gives 3 frames, so this is more than a single picture.
    ffmpeg({ "testsrc=s=32x18:r=10:d=0.3", folder / "clip.mp4" });
    // The name ends in no extension ffmpeg knows, so the container has to be named.
    ffmpeg({ "testsrc=s=32x18:r=10:d=0.3", "-f", "matroska", folder / "clip.data" });
    ffmpeg({ "testsrc=s=32x18:r=10:d=0.3", folder / "anim.gif" });
    // The source has no duration here and would run without end; the frame limit stops it.
    ffmpeg({ "testsrc=s=32x18", "-frames:v", "1", folder / "one.gif" });
    ffmpeg({ "testsrc=s=32x18", "-frames:v", "1", folder / "frame_0001.png" });
    std::ofstream(folder / "notes.txt") << "not a picture\n";
    std::filesystem::create_directory(folder / "folder.png");

    struct Case {
        std::string path;
        InputKind kind;
    };
    const Case cases[] = {
        { "", InputKind::TestPattern },
        { folder / "frame_%04d.png", InputKind::Sequence },
        { folder / "frame_####.png", InputKind::Sequence },
        // A movie's name is never a sequence.
        { folder / "clip_%04d.mp4", InputKind::Still },
        { folder / "frame_0001.png", InputKind::Still },
        { folder / "missing.png", InputKind::Still },
        { folder / "folder.png", InputKind::Still },
        { folder / "one.gif", InputKind::Still },
        { folder / "clip.mp4", InputKind::Movie },
        { folder / "anim.gif", InputKind::Animation },
        // Neither reader claims these by content: ffmpeg is asked when opened.
        { folder / "clip.data", InputKind::MovieOrStill },
        { folder / "notes.txt", InputKind::MovieOrStill },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ClassifyInput(c.path), c.kind);
    }

    try {
        ClassifyInput(folder / "f_%04d_#.png");
        ADD_FAILURE() << "two frame number places were taken";
    } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what()).find("input \""), std::string::npos) << error.what();
    }
}

} // namespace ornavel::cli::test
