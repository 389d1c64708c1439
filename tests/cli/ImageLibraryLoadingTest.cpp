// The image object is loaded only by commands that read, write or look at an
// image file, from beside the renderer or from its installed place; without
// it those commands fail with one line, and the others still work.
#include "ImageFile.h"
#include "ImageLibrary.h"
#include "RunProgram.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ornavel::cli::test {

namespace {
    const std::filesystem::path kBuiltBin = std::filesystem::path(ORNAVEL_MODULE).parent_path();

    // A copy of the renderer and the module in folder/bin; the image object
    // beside them when objectFolder is "bin", in lib/ornavel for "lib", or
    // not at all when empty. The module goes where the object goes (bin
    // when there is none).
    std::string InstallRenderer(const ScratchFolder& folder, const std::string& objectFolder)
    {
        namespace fs = std::filesystem;
        const fs::path bin = fs::path(folder.path()) / "bin";
        const fs::path modules = objectFolder == "lib" ? fs::path(folder.path()) / "lib/ornavel" : bin;
        fs::create_directories(bin);
        fs::create_directories(modules);
        fs::copy_file(ORNAVEL_EXECUTABLE, bin / "ornavel");
        for (const char* file : { "VQOrnavel.so", "VQOrnavel.pipl" })
            fs::copy_file(kBuiltBin / file, modules / file);
        if (!objectFolder.empty())
            fs::copy_file(kBuiltBin / kImageLibraryFile, modules / kImageLibraryFile);
        return (bin / "ornavel").string();
    }

    void MakeClip(const std::string& path)
    {
        const ProgramRun run = RunProgram("ffmpeg",
            { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                "testsrc2=s=64x36:r=25:d=0.24", "-c:v", "libx264", "-pix_fmt", "yuv420p", path });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
} // namespace

TEST(ImageLibraryLoading, CommandsWithoutImageFilesNeedNoImageObject)
{
    ScratchFolder folder;
    const std::string ornavel = InstallRenderer(folder, "");
    const std::string clip = folder / "clip.mp4";
    MakeClip(clip);
    const std::vector<std::vector<std::string>> commands = {
        { "--version" },
        { "--help" },
        { "render", "-o", folder / "pattern.png", "--quiet" },
        { "render", "-i", clip, "-o", folder / "out.mkv", "--video-codec", "ffv1", "--quiet" },
        { "render", "-i", clip, "-o", folder / "f_%04d.png", "--frames", "0-1", "--quiet" },
        { "info", "-i", clip },
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const ProgramRun run = RunProgram(ornavel, args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "f_0001.png"));
}

TEST(ImageLibraryLoading, ImageFilesNeedTheObjectBesideOrInstalled)
{
    ScratchFolder pictures;
    const std::string still = pictures / "still.png";
    ASSERT_EQ(RunOrnavel({ "render", "-o", still, "--size", "16", "--quiet" }).exitStatus, 0);
    struct Layout {
        const char* objectFolder;
        const char* object; // written over the object when not null
        const char* message; // null: the commands work
    };
    const Layout layouts[] = {
        { "bin", nullptr, nullptr },
        { "lib", nullptr, nullptr },
        { "", nullptr, "OrnavelImages.so" },
        { "bin", "not a shared object", "cannot load the image file support" },
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(std::string(layout.objectFolder) + (layout.object ? " (damaged)" : ""));
        ScratchFolder folder;
        const std::string ornavel = InstallRenderer(folder, layout.objectFolder);
        if (layout.object)
            std::ofstream(folder / (std::string("bin/") + kImageLibraryFile)) << layout.object;
        const std::vector<std::vector<std::string>> commands = {
            { "render", "-o", folder / "out.tif", "--quiet" },
            { "render", "-i", still, "-o", folder / "out.png", "--quiet" },
            { "info", "-i", still },
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[2]);
            const ProgramRun run = RunProgram(ornavel, args);
            if (!layout.message) {
                EXPECT_EQ(run.exitStatus, 0) << run.err;
                continue;
            }
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_EQ(CountLines(run.err), 1) << run.err;
            EXPECT_NE(run.err.find(layout.message), std::string::npos) << run.err;
        }
        EXPECT_EQ(std::filesystem::exists(folder / "out.tif"), layout.message == nullptr);
    }
}

// Movies of these names are opened without asking the library, because it
// gives them to its movie reader alone, whatever they hold.
TEST(ImageLibraryLoading, MovieExtensionsAreTheLibrarysMovieReadersAlone)
{
    for (const char* extension : kMovieExtensions) {
        SCOPED_TRACE(extension);
        const std::string name = std::string("a.") + extension;
        const auto reader = OIIO::ImageInput::create(name, false);
        ASSERT_TRUE(reader);
        EXPECT_STREQ(reader->format_name(), "FFmpeg movie");
        EXPECT_FALSE(HasImageExtension(name));
        EXPECT_TRUE(
            HasMovieExtension("A." + std::string(1, char(std::toupper(extension[0]))) + (extension + 1)));
    }
    EXPECT_TRUE(HasImageExtension("a.tif"));
    EXPECT_FALSE(HasMovieExtension("a.mkv")); // the library looks at a Matroska file's content
}

} // namespace ornavel::cli::test
