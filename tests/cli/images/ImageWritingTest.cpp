// Writing pictures when the disk will not take them, and in formats the
// library may or may not write: every failure is status 2 with the file and
// the cause named, the previous file of that name stays byte for byte, and
// no temporary file is left behind.
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ornavel::cli::test {

namespace {
    std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // ornavel with files limited to a size, as on a nearly full disk.
    ProgramRun RunWithFileLimit(const std::string& bytes, std::vector<std::string> args)
    {
        args.insert(args.begin(), { "--fsize=" + bytes, ORNAVEL_EXECUTABLE });
        return RunProgram("prlimit", args);
    }

    // A small render into output.
    std::vector<std::string> Render(const std::string& output, const std::string& frames = "0-0")
    {
        return { "render", "-i", std::string(ORNAVEL_GOLDEN_DIR) + "/input.png", "-o", output, "--frames",
            frames, "--quiet" };
    }
} // namespace

TEST(ImageWriting, AFullDiskKeepsThePreviousFileAndSaysSo)
{
    // The formats whose writers report a failed write and those that did
    // not (PNG, JPEG, whose library would end the program), one and many.
    for (const char* name : { "a.png", "a.jpg", "a.tif", "a.exr", "a.dpx", "f_%04d.png" }) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const std::string output = folder / name;
        const bool sequence = std::string(name).find('%') != std::string::npos;
        const std::string first = sequence ? folder / "f_0000.png" : output;
        ASSERT_EQ(RunOrnavel(Render(output)).exitStatus, 0);
        const std::string previous = ReadBytes(first);
        ASSERT_GT(previous.size(), 2000u);

        // Frames of a sequence are written side by side: any of them may be
        // the one that fails first.
        const ProgramRun run = RunWithFileLimit("1000", Render(output, sequence ? "0-2" : "0-0"));
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        const std::string failed = sequence ? folder / "f_000" : first;
        EXPECT_NE(run.err.find("cannot write \"" + failed), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\": File too large"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(first), previous);
        EXPECT_EQ(folder.Names(), std::vector<std::string> { std::filesystem::path(first).filename() });
    }
}

TEST(ImageWriting, TheFinalNameChoosesTheFormatAndUnwritableOnesAreRefused)
{
    struct Case {
        const char* name;
        int status;
        size_t at; // where the file's signature starts
        std::string start;
        const char* message;
    };
    const Case cases[] = {
        { "a.webp", 0, 8, "WEBP", "" },
        { "a.jp2", 0, 4, "jP  ", "" },
        { "a.tx", 0, 0, "II*", "" },
        // The library's HEIF writer reads past its buffers.
        { "a.avif", 2, 0, "", "this build's HEIF/AVIF writer reads past the end of its buffers" },
        { "a.null", 2, 0, "", "the null format writes no picture file" },
        { "a.nosuchformat", 2, 0, "", "no image format is known for this name" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const ProgramRun run = RunOrnavel(Render(folder / c.name));
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        if (c.status == 0) {
            const std::string bytes = ReadBytes(folder / c.name);
            ASSERT_GT(bytes.size(), c.at + c.start.size());
            EXPECT_EQ(bytes.substr(c.at, c.start.size()), c.start);
            EXPECT_EQ(folder.Names().size(), 1u);
        } else {
            EXPECT_EQ(CountLines(run.err), 1) << run.err;
            EXPECT_NE(
                run.err.find("cannot write \"" + (folder / c.name) + "\": " + c.message), std::string::npos)
                << run.err;
            EXPECT_TRUE(folder.Names().empty());
        }
    }
}

} // namespace ornavel::cli::test
