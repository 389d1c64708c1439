// Two renders to the same output: the second is refused while the first
// writes, naming the first's process; the claim goes with the first render
// however it ends, a kill included. Renders of other frames of one sequence
// go on side by side.
#include "OutputLock.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace ornavel::cli::test {

namespace {
    // Waits, a minute at most, until ready() holds; whether it did.
    bool Await(const std::function<bool()>& ready)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // A render that goes on until it is stopped, small frames.
    int StartEndlessRender(const std::string& output, const std::string& frames)
    {
        return StartOrnavel({ "render", "-o", output, "--frames", frames, "--downsample", "8", "--quiet" });
    }

    // Stops a render started here, and waits for it.
    struct Stopper {
        int child;
        ~Stopper()
        {
            if (child > 0) {
                kill(child, SIGKILL);
                WaitForProgram(child);
            }
        }
    };
} // namespace

TEST(OutputLock, ASecondRenderOfTheSameOutputIsRefusedWhileTheFirstWrites)
{
    ScratchFolder folder;
    const std::string movie = folder / "clip.mp4";
    Stopper first { StartEndlessRender(movie, "0-1000000") };
    ASSERT_GT(first.child, 0);
    // Writing once ffmpeg has put bytes into its hidden file, which comes
    // after the claim. Not merely once the file is there: ffmpeg opens it by
    // name, and one slow to start could make it again after the third
    // render below has removed it.
    ASSERT_TRUE(Await([&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().extension() == ".mp4" && entry.is_regular_file() && entry.file_size() > 0)
                return true;
        return false;
    }));

    const ProgramRun second
        = RunOrnavel({ "render", "-o", movie, "--frames", "0-1", "--downsample", "8", "--quiet" });
    EXPECT_EQ(second.exitStatus, 2);
    EXPECT_EQ(second.err,
        "ornavel: cannot write \"" + movie + "\": another render (process " + std::to_string(first.child)
            + ") is writing it now; wait for it to end, or name another output\n");
    EXPECT_FALSE(std::filesystem::exists(movie));

    // Killed outright, the first leaves its claim with the kernel and its
    // hidden file: the next render goes on, removes that file, and takes
    // its lock file away when done.
    kill(first.child, SIGKILL);
    EXPECT_EQ(WaitForProgram(first.child), 128 + SIGKILL);
    first.child = -1;
    EXPECT_TRUE(std::filesystem::exists(LockPathOf(movie)));
    const ProgramRun third
        = RunOrnavel({ "render", "-o", movie, "--frames", "0-1", "--downsample", "8", "--quiet" });
    EXPECT_EQ(third.exitStatus, 0) << third.err;
    EXPECT_EQ(folder.Names(), std::vector<std::string> { "clip.mp4" });
}

TEST(OutputLock, RendersOfOtherFramesOfASequenceGoOnSideBySide)
{
    ScratchFolder folder;
    const std::string frames = folder / "f_%04d.png";
    Stopper first { StartEndlessRender(frames, "1000-1000000") };
    ASSERT_GT(first.child, 0);
    ASSERT_TRUE(Await([&] { return std::filesystem::exists(folder / "f_1000.png"); }));

    const ProgramRun before
        = RunOrnavel({ "render", "-o", frames, "--frames", "0-1", "--downsample", "8", "--quiet" });
    EXPECT_EQ(before.exitStatus, 0) << before.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "f_0001.png"));
    const ProgramRun overlapping
        = RunOrnavel({ "render", "-o", frames, "--frames", "998-1000", "--downsample", "8", "--quiet" });
    EXPECT_EQ(overlapping.exitStatus, 2);
    EXPECT_EQ(overlapping.err,
        "ornavel: cannot write frames 998-1000 of \"" + frames + "\": another render (process "
            + std::to_string(first.child)
            + ") is writing some of them now; wait for it to end, or name another "
              "output\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "f_0998.png"));
    // The lock file stays while the first holds its claim in it.
    EXPECT_TRUE(std::filesystem::exists(LockPathOf(frames)));
}

} // namespace ornavel::cli::test
