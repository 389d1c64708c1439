#include "ChildProcess.h"
#include "ChildPipe.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

    // The descriptors of this process that a child would inherit.
    std::set<int> Inheritable()
    {
        std::set<int> fds;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::stoi(entry.path().filename().string());
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
                fds.insert(fd);
        }
        return fds;
    }

    std::set<int> Listed(const std::string& text)
    {
        std::set<int> fds;
        std::istringstream words(text);
        for (int fd; words >> fd;)
            fds.insert(fd);
        return fds;
    }

} // namespace

// Each child gets its standard streams (and descriptor 3 when asked) and
// nothing else: not its own logs under their first numbers, nor the logs and
// pipes of a child started before it, nor a descriptor opened without
// close-on-exec (as the web server library opens its sockets).
TEST(ChildProcess, AChildInheritsOnlyTheStreamsItIsGiven)
{
    int held[2] = { -1, -1 };
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(Inheritable().count(held[0]), 1u);
    // ": " after it keeps a shell that would exec a lone command (bash) from
    // listing the descriptors of ls in place of its own.
    const std::string list = "ls /proc/$$/fd; :";
    ChildPipe earlier({ "sh", "-c", "exec sleep 30" }, "to wait", true);
    std::set<int> expected = { 0, 1, 2 };
    const FinishedRun run = RunToEnd({ "sh", "-c", list });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Listed(run.out), expected) << run.out;

    ChildPipe later({ "sh", "-c", list }, "to list", true);
    ASSERT_TRUE(later.GiveRest(""));
    expected.insert(3);
    EXPECT_EQ(Listed(later.ReadAll()), expected);
    EXPECT_TRUE(later.Finish()) << later.Message();
    close(held[0]);
    close(held[1]);
}

} // namespace ornavel::cli::test
