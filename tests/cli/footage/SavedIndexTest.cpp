// A movie's index saved in a file (a farm job keeps one for its chunks): it
// reads back as the helper makes it, a render's input takes it in place of
// indexing, and it is passed over once the movie has changed or the file is
// not whole.
#include "ChildPipe.h"
#include "FrameSource.h"
#include "MovieIndex.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ornavel::cli::test {

namespace fs = std::filesystem;

namespace {
    void MakeClip(const std::string& path, int frames)
    {
        const ProgramRun run = RunProgram("ffmpeg",
            { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                "testsrc2=s=64x36:r=24", "-frames:v", std::to_string(frames), "-c:v", "libx264", "-g", "8",
                "-bf", "2", "-pix_fmt", "yuv420p", path });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }

    std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
} // namespace

TEST(SavedIndex, ReadsBackAsTheMovieIsIndexedAndIsUsedInPlaceOfIndexing)
{
    ScratchFolder folder;
    const std::string clip = folder.path() + "/clip.mp4";
    const std::string saved = folder.path() + "/clip.index";
    MakeClip(clip, 20);
    SaveMovieIndex(clip, saved);

    const std::unique_ptr<ChildPipe> indexer = StartIndexing(clip);
    const MovieIndex made = ReadMovieIndex(*indexer, clip);
    const std::optional<MovieIndex> loaded = LoadMovieIndex(clip, saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pts, made.pts);
    ASSERT_EQ(loaded->keys.size(), made.keys.size());
    EXPECT_EQ(loaded->keys.size(), 3u);
    for (size_t k = 0; k < made.keys.size(); ++k)
        EXPECT_EQ(loaded->keys[k].pts, made.keys[k].pts);
    EXPECT_EQ(loaded->timeBaseDen, made.timeBaseDen);

    // The input reads the saved index, not the movie: one that lists fewer
    // frames than the movie holds gives that many.
    std::string fewer;
    int frames = 0;
    std::istringstream lines(Read(saved));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("frame ", 0) != 0 || ++frames <= 5)
            fewer += line + "\n";
    Write(saved, fewer);
    EXPECT_EQ(OpenMovie(clip, {}, false, saved)->Info().frameCount, 5);
    EXPECT_EQ(OpenMovie(clip)->Info().frameCount, 20);
}

TEST(SavedIndex, IsPassedOverWhenTheMovieChangedOrTheFileIsNotWhole)
{
    ScratchFolder folder;
    const std::string clip = folder.path() + "/clip.mp4";
    const std::string saved = folder.path() + "/clip.index";
    MakeClip(clip, 20);
    SaveMovieIndex(clip, saved);
    const std::string whole = Read(saved);

    // Cut before its last line.
    Write(saved, whole.substr(0, whole.rfind("end")));
    EXPECT_FALSE(LoadMovieIndex(clip, saved));
    Write(saved, "");
    EXPECT_FALSE(LoadMovieIndex(clip, saved));
    EXPECT_FALSE(LoadMovieIndex(clip, folder.path() + "/none.index"));

    // Another movie under the same name: the render indexes it anew.
    Write(saved, whole);
    ASSERT_TRUE(LoadMovieIndex(clip, saved));
    MakeClip(folder.path() + "/other.mp4", 12);
    fs::rename(folder.path() + "/other.mp4", clip);
    EXPECT_FALSE(LoadMovieIndex(clip, saved));
    EXPECT_EQ(OpenMovie(clip, {}, false, saved)->Info().frameCount, 12);

    // The same file changed in place, its size kept.
    SaveMovieIndex(clip, saved);
    ASSERT_TRUE(LoadMovieIndex(clip, saved));
    fs::last_write_time(clip, fs::last_write_time(clip) + std::chrono::seconds(5));
    EXPECT_FALSE(LoadMovieIndex(clip, saved));
}

} // namespace ornavel::cli::test
