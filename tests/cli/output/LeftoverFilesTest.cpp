// What a killed render leaves under its temporary names goes when the next
// render of the same output holds its claim; everything else stays.
#include "LeftoverFiles.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ornavel::cli::test {

namespace {
    void Touch(const std::string& path, const std::string& bytes = "half a file")
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
} // namespace

TEST(LeftoverFiles, OnlyTheOutputsOwnTemporaryNamesGo)
{
    const struct {
        const char* output;
        int32_t first, last;
        std::vector<std::string> gone, kept;
    } cases[] = {
        { "pic.png", 0, 0, { ".pic.Ab12Cd.png", ".pic.x_-9Zq.png" },
            { "pic.png", ".pic.Ab12Cd.exr", ".pictures.Ab12Cd.png", ".pic.Ab12C.png", ".pic.Ab12Cde.png",
                "pic.Ab12Cd.png", ".other.Ab12Cd.png" } },
        { "clip.mp4", 0, 1000, { ".clip.Zz00Zz.mp4" }, { ".clip.Zz00Zz.mov", ".clip.mp4.ornavel-lock" } },
        // Of a sequence, the frames in range as their names are written.
        { "f_%04d.png", 5, 7, { ".f_0005.Ab12Cd.png", ".f_0007.x1y2z3.png" },
            { ".f_0004.Ab12Cd.png", ".f_0008.Ab12Cd.png", ".f_05.Ab12Cd.png", ".f_00005.Ab12Cd.png",
                ".f_0006.Ab12Cd.exr", "f_0006.png" } },
        { "f.#.exr", 0, 99999, { ".f.0012.Ab12Cd.exr", ".f.12345.Ab12Cd.exr" }, { ".f.12.Ab12Cd.exr" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ScratchFolder folder;
        for (const std::string& name : c.gone)
            Touch(folder / name);
        for (const std::string& name : c.kept)
            Touch(folder / name);
        // A folder of the output's temporary form is no file a render wrote.
        const std::string& model = c.gone.front();
        const size_t unique = model.rfind('.') - 6;
        const std::string aFolder = folder / (model.substr(0, unique) + "Dir123" + model.substr(unique + 6));
        std::filesystem::create_directory(aFolder);
        RemoveLeftoverFiles(ClassifyOutput(folder / c.output), c.first, c.last);
        for (const std::string& name : c.gone)
            EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
        for (const std::string& name : c.kept)
            EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
        EXPECT_TRUE(std::filesystem::is_directory(aFolder)) << aFolder;
    }
}

// A render killed outright (nothing runs after SIGKILL) leaves its hidden
// file; the next render of the output removes it, and writes the output
// as a render in an empty folder does.
TEST(LeftoverFiles, TheNextRenderRemovesWhatAKilledOneLeft)
{
    for (const char* output : { "still.png", "clip.mkv", "f_%04d.png" }) {
        SCOPED_TRACE(output);
        ScratchFolder folder, clean;
        const OutputName name = ClassifyOutput(folder / output);
        const bool sequence = name.kind == OutputKind::Sequence;
        const std::string written = sequence ? FramePath(name, 1) : name.path;
        const std::filesystem::path target(written);
        std::string hidden(1, '.');
        hidden.append(target.stem().string()).append(".k1LLed").append(target.extension().string());
        const std::filesystem::path stale = target.parent_path() / hidden;
        Touch(stale.string());
        const std::vector<std::string> args = { "render",
            sequence || name.kind == OutputKind::Movie ? "--frames" : "--frame",
            sequence || name.kind == OutputKind::Movie ? "0-1" : "1", "--downsample", "8", "--quiet", "-o" };
        std::vector<std::string> here = args, there = args;
        here.push_back(folder / output);
        there.push_back(clean / output);
        const ProgramRun run = RunOrnavel(here);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        ASSERT_EQ(RunOrnavel(there).exitStatus, 0);
        EXPECT_FALSE(std::filesystem::exists(stale));
        EXPECT_EQ(folder.Names(), clean.Names());
        const std::string twin = sequence ? FramePath(ClassifyOutput(clean / output), 1) : clean / output;
        if (name.kind == OutputKind::Movie) { // its container holds an id of its own: the frames
            const auto frames = [](const std::string& path) {
                return RunProgram("ffmpeg", { "-v", "error", "-i", path, "-f", "framemd5", "-" }).out;
            };
            EXPECT_NE(frames(written), "");
            EXPECT_EQ(frames(written), frames(twin));
        } else {
            EXPECT_EQ(Bytes(written), Bytes(twin));
        }
    }
}

} // namespace ornavel::cli::test
