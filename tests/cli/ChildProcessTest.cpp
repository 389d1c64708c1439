#include "ChildProcess.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <csignal>
#include <sys/wait.h>

namespace ornavel::cli::test {

// A child killed outright leaves what it started running; when it led its
// own group, waiting for it stops the rest of the group too, before that can
// write anything more.
TEST(ChildProcess, WaitingForAGroupLeaderStopsWhatItStarted)
{
    ScratchFolder folder;
    const std::string late = folder / "late";
    const std::string started = folder / "started";
    for (const bool ownGroup : { false, true }) {
        SCOPED_TRACE(ownGroup ? "own group" : "the parent's group");
        std::filesystem::remove(late);
        std::filesystem::remove(started);
        int error = 0;
        const pid_t child = SpawnChild({ "sh", "-c",
                                           "(touch " + started + "; sleep 1; touch " + late
                                               + ") & "
                                                 "while [ ! -e "
                                               + started + " ]; do sleep 0.01; done; kill -KILL $$" },
            {}, error, ownGroup);
        ASSERT_GT(child, 0) << error;
        int status = 0;
        if (ownGroup) {
            status = WaitForGroup(child);
        } else {
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(std::filesystem::exists(late), !ownGroup);
    }
}

} // namespace ornavel::cli::test
