// The image object is loaded only by commands that read, write or look at an
// image file, from beside the renderer or from its installed place; without
// it those commands fail with one line, and the others still work.
#include "ImageFile.h"
#include "ImageLibrary.h"
#include "RunProgram.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ornavel::cli::test {

namespace {
    const std::filesystem::path kBuiltBin = std::filesystem::path(ORNAVEL_MODULE).parent_path();

    // A copy of the renderer and the module in folder/bin; the image object
    // beside them when objectFolder is "bin", in lib/ornavel for "lib", or
    // not at all when empty. The module and the movie decoder go where the
    // object goes (bin when there is none).
    std::string InstallRenderer(const ScratchFolder& folder, const std::string& objectFolder)
    {
        namespace fs = std::filesystem;
        const fs::path bin = fs::path(folder.path()) / "bin";
        const fs::path modules = objectFolder == "lib" ? fs::path(folder.path()) / "lib/ornavel" : bin;
        fs::create_directories(bin);
        fs::create_directories(modules);
        fs::copy_file(ORNAVEL_EXECUTABLE, bin / "ornavel");
        for (const char* file : { "VQOrnavel.so", "VQOrnavel.pipl", "ornavel-decode" })
            fs::copy_file(kBuiltBin / file, modules / file);
        if (!objectFolder.empty())
            fs::copy_file(kBuiltBin / kImageLibraryFile, modules / kImageLibraryFile);
        return (bin / "ornavel").string();
    }

    // Six frames, encoded as the arguments say.
    void MakeClip(const std::string& path, const std::vector<std::string>& encode)
    {
        std::vector<std::string> args = { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
            "lavfi", "-i", "testsrc2=s=64x36:r=25:d=0.24", "-pix_fmt", "yuv420p" };
        args.insert(args.end(), encode.begin(), encode.end());
        args.push_back(path);
        const ProgramRun run = RunProgram("ffmpeg", args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }

    // A clip of each container the renderer opens without the image library.
    std::vector<std::string> MakeClips(const ScratchFolder& folder)
    {
        const std::pair<const char*, std::vector<std::string>> clips[] = {
            { "clip.mp4", { "-c:v", "libx264" } },
            { "clip.mkv", { "-c:v", "ffv1" } },
            { "clip.webm", { "-c:v", "libvpx-vp9" } },
            { "clip.mxf", { "-c:v", "mpeg2video" } },
            { "clip.ts", { "-c:v", "mpeg2video" } },
            { "clip.m2ts", { "-c:v", "libx264" } },
            { "clip.mts", { "-c:v", "libx264" } },
            // As a camera writes it: 192-byte packets, each after a time code.
            { "camera.mts", { "-c:v", "libx264", "-mpegts_m2ts_mode", "1" } },
            { "clip.m2t", { "-c:v", "mpeg2video" } },
            { "clip.flv", { "-c:v", "flv" } },
            { "clip.ogv", { "-c:v", "libtheora" } },
            { "clip.mpeg", { "-c:v", "mpeg2video" } },
            { "clip.vob", { "-c:v", "mpeg2video" } },
            { "clip.wmv", { "-c:v", "wmv2" } },
            { "clip.asf", { "-c:v", "wmv2" } },
        };
        std::vector<std::string> paths;
        for (const auto& [name, encode] : clips) {
            paths.push_back(folder / name);
            MakeClip(paths.back(), encode);
        }
        return paths;
    }
} // namespace

TEST(ImageLibraryLoading, CommandsWithoutImageFilesNeedNoImageObject)
{
    ScratchFolder folder;
    const std::string ornavel = InstallRenderer(folder, "");
    std::vector<std::vector<std::string>> commands = {
        { "--version" },
        { "--help" },
        { "render", "-o", folder / "pattern.png", "--quiet" },
    };
    std::vector<std::string> clips = MakeClips(folder);
    // Animated GIF and PNG files, told by their first blocks.
    const std::pair<const char*, const char*> animations[]
        = { { "anim.gif", "gif" }, { "anim.png", "apng" } };
    for (const auto& [name, format] : animations) {
        clips.push_back(folder / name);
        const ProgramRun run = RunProgram("ffmpeg",
            { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                "testsrc2=s=64x36:r=25:d=0.24", "-f", format, clips.back() });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    for (const std::string& clip : clips) {
        commands.push_back(
            { "render", "-i", clip, "-o", folder / "out.mkv", "--video-codec", "ffv1", "--quiet" });
        commands.push_back(
            { "render", "-i", clip, "-o", folder / "f_%04d.png", "--frames", "0-1", "--quiet" });
        commands.push_back({ "info", "-i", clip });
    }
    for (const auto& args : commands) {
        SCOPED_TRACE(args.size() > 2 ? args[0] + " " + args[2] : args[0]);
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
        uintmax_t cutTo = 0; // when not 0, the object is cut to this many bytes
    };
    const Layout layouts[] = {
        { "bin", nullptr, nullptr },
        { "lib", nullptr, nullptr },
        { "", nullptr, "OrnavelImages.so" },
        { "bin", "not a shared object", "cannot load the image file support" },
        { "bin", nullptr, "cut short", 20000 },
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(std::string(layout.objectFolder) + (layout.object ? " (damaged)" : "")
            + (layout.cutTo ? " (cut short)" : ""));
        ScratchFolder folder;
        const std::string ornavel = InstallRenderer(folder, layout.objectFolder);
        if (layout.object)
            std::ofstream(folder / (std::string("bin/") + kImageLibraryFile)) << layout.object;
        if (layout.cutTo != 0)
            std::filesystem::resize_file(folder / (std::string("bin/") + kImageLibraryFile), layout.cutTo);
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

// Movies of these names (and signatures) are opened without asking the
// library, because it would give them no image reader either.
TEST(ImageLibraryLoading, PlainMoviesAreNoImagesToTheLibrary)
{
    for (const char* extension : kMovieExtensions) {
        SCOPED_TRACE(extension);
        const std::string name = std::string("a.") + extension;
        const auto reader = OIIO::ImageInput::create(name, false);
        ASSERT_TRUE(reader);
        EXPECT_STREQ(reader->format_name(), "FFmpeg movie");
        EXPECT_FALSE(HasImageExtension(name));
        std::string upper = name;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(IsPlainMovie(upper));
    }
    ScratchFolder folder;
    const std::vector<std::string> clips = MakeClips(folder);
    for (const std::string& clip : clips) {
        SCOPED_TRACE(clip);
        EXPECT_TRUE(IsPlainMovie(clip));
        EXPECT_FALSE(ReadsAsImage(clip));
        EXPECT_FALSE(HasImageExtension(clip));
    }
    // Every signed name is checked on a real clip above.
    for (const SignedMovieExtension& movie : kSignedMovieExtensions)
        EXPECT_NE(std::find(clips.begin(), clips.end(), folder / (std::string("clip.") + movie.extension)),
            clips.end())
            << movie.extension;
    // Without the signature the library's look at the content still decides:
    // a picture named as a movie is read as the picture it is, in a process
    // that has read image files before as in one that has not.
    const std::string picture = folder / "picture.mkv";
    ASSERT_EQ(
        RunOrnavel({ "render", "-o", folder / "picture.png", "--size", "16", "--quiet" }).exitStatus, 0);
    EXPECT_GT(ReadImageFile(folder / "picture.png").width, 0);
    std::filesystem::rename(folder / "picture.png", picture);
    std::ofstream(folder / "text.webm") << "not a movie";
    EXPECT_FALSE(IsPlainMovie(picture));
    EXPECT_TRUE(ReadsAsImage(picture));
    EXPECT_FALSE(IsPlainMovie(folder / "text.webm"));
    // A GIF starts with the byte that starts a transport stream's packets.
    const ProgramRun gif = RunProgram("ffmpeg",
        { "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=s=64x36",
            "-frames:v", "1", "-f", "gif", folder / "picture.ts" });
    ASSERT_EQ(gif.exitStatus, 0) << gif.err;
    EXPECT_FALSE(IsPlainMovie(folder / "picture.ts"));
    EXPECT_TRUE(ReadsAsImage(folder / "picture.ts"));
    EXPECT_FALSE(IsPlainMovie(folder / "missing.mkv"));
    EXPECT_TRUE(HasImageExtension("a.tif"));
}

} // namespace ornavel::cli::test
