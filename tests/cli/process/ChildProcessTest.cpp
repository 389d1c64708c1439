#include "ChildProcess.h"
#include "ChildPipe.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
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
        // The orphan writes once the leader is reaped (a killed leader not
        // yet reaped still answers kill -0), which WaitForGroup does only
        // after it has killed the group: no timing decides the outcome.
        const pid_t child = SpawnChild({ "sh", "-c",
                                           "(touch " + started + "; while kill -0 $$ 2>/dev/null; do sleep 0.01; done; "
                                               + "touch " + late + ") & while [ ! -e " + started
                                               + " ]; do sleep 0.01; done; kill -KILL $$" },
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
        // Waited on conditions, a minute at most, never on a time: in the
        // parent's group the orphan goes on and writes; in its own group
        // nothing of the group is left (a member reparented and not yet
        // reaped counts until it is), so nothing can write any more.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        const auto await = [&](const std::function<bool()>& done) {
            while (!done() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        if (ownGroup) {
            await([&] { return kill(-child, 0) != 0; });
            EXPECT_NE(kill(-child, 0), 0);
            EXPECT_FALSE(std::filesystem::exists(late));
        } else {
            await([&] { return std::filesystem::exists(late); });
            EXPECT_TRUE(std::filesystem::exists(late));
        }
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

// A setting given to SpawnChild replaces the child's variable of that name,
// once, beside the rest of this process's environment, and leaves this
// process's own value alone.
TEST(ChildProcess, ASettingReplacesTheVariableInTheChildAlone)
{
    ASSERT_EQ(setenv("ORNAVEL_TEST_SETTING", "parent", 1), 0);
    ASSERT_EQ(setenv("ORNAVEL_TEST_KEPT", "kept", 1), 0);
    int out[2] = { -1, -1 };
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    int error = 0;
    const pid_t child
        = SpawnChild({ "env" }, { -1, out[1], -1 }, error, false, false, { "ORNAVEL_TEST_SETTING=child" });
    close(out[1]);
    ASSERT_GT(child, 0) << error;
    std::string listed;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        listed.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::multiset<std::string> lines;
    std::istringstream text(listed);
    for (std::string line; std::getline(text, line);)
        if (line.rfind("ORNAVEL_TEST_", 0) == 0)
            lines.insert(line);
    EXPECT_EQ(lines, (std::multiset<std::string> { "ORNAVEL_TEST_KEPT=kept", "ORNAVEL_TEST_SETTING=child" }));
    EXPECT_STREQ(std::getenv("ORNAVEL_TEST_SETTING"), "parent");
    unsetenv("ORNAVEL_TEST_SETTING");
    unsetenv("ORNAVEL_TEST_KEPT");
}

} // namespace ornavel::cli::test

namespace ornavel::cli::test {

namespace {
    // Where a program is found on this process's PATH.
    std::string ResolvedTool(const std::string& name)
    {
        std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
        for (std::string folder; std::getline(path, folder, ':');)
            if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
                return folder + "/" + name;
        return name;
    }
} // namespace

// An encoder (ffmpeg) or the movie decoder helper ended by a signal is
// reported with the signal's number and name (and what it said), not as a
// program that said nothing.
TEST(ChildProcess, AHelperEndedByASignalIsReportedWithTheSignal)
{
    ScratchFolder folder;
    const std::string movie = folder / "in.mp4";
    const ProgramRun made = RunProgram("ffmpeg",
        { "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=s=64x36:d=0.2",
            movie });
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    ScratchFolder tools;
    std::filesystem::create_symlink(ResolvedTool("ffprobe"), tools / "ffprobe");
    const std::string input = std::string(ORNAVEL_GOLDEN_DIR) + "/input.png";
    struct Case {
        const char* script; // the fake ffmpeg's commands
        std::vector<std::string> render;
        std::string message;
    };
    const Case cases[] = {
        // Killed as it starts, while frames are being sent.
        { "kill -SEGV $$", { "-i", input, "-o", folder / "a.mp4", "--frames", "0-20" },
            "cannot write \"" + folder / "a.mp4"
                + "\": ffmpeg stopped taking frames: it was killed by signal 11 (SIGSEGV, Segmentation fault)" },
        // Killed after taking every frame, having said something.
        { "/bin/cat > /dev/null; echo 'muxing' >&2; kill -KILL $$",
            { "-i", input, "-o", folder / "b.mp4", "--frames", "0-2" },
            "cannot write \"" + folder / "b.mp4"
                + "\": ffmpeg failed: it was killed by signal 9 (SIGKILL, Killed); it said: muxing" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::filesystem::remove(tools / "ffmpeg");
        std::ofstream(tools / "ffmpeg") << "#!/bin/sh\n" << c.script << "\n";
        std::filesystem::permissions(tools / "ffmpeg", std::filesystem::perms::owner_all);
        std::vector<std::string> args { "render", "--quiet" };
        args.insert(args.end(), c.render.begin(), c.render.end());
        const ProgramRun run = RunOrnavel(args, { "PATH=" + tools.path() });
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "ornavel: " + c.message + "\n");
    }

    // The decoder helper, found beside the renderer: a copy of the renderer
    // beside a helper that indexes the movie as the real one does and is
    // killed when it comes to decode.
    ScratchFolder bin;
    std::filesystem::copy_file(ORNAVEL_EXECUTABLE, bin / "ornavel");
    const std::string decoder = std::filesystem::path(ORNAVEL_EXECUTABLE).parent_path() / "ornavel-decode";
    std::ofstream(bin / "ornavel-decode") << "#!/bin/sh\n[ \"$1\" = index ] && exec '" << decoder
                                          << "' \"$@\"\nkill -ABRT $$\n";
    std::filesystem::permissions(bin / "ornavel-decode", std::filesystem::perms::owner_all);
    const ProgramRun run = RunProgram(
        bin / "ornavel", { "render", "-i", movie, "-o", folder / "c.png", "--plugin", ORNAVEL_MODULE, "--quiet" });
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err,
        "ornavel: frame 0 of \"" + movie + "\": cannot be decoded: it was killed by signal 6 (SIGABRT, Aborted)\n");
}

// Bytes read ahead come out of Read, ReadLine and ReadAll in the order the
// child wrote them, whether the read ahead stops within the output (the
// child then waits on its pipe), again past bytes not yet read, or at the
// output's end; a read ahead told to stop does not wait for a silent child.
TEST(ChildPipe, BytesReadAheadComeOutInTheirOrder)
{
    const std::vector<std::string> numbers = { "sh", "-c", "seq 1 400000" }; // 2.7 MB, more than the pipe
    std::string expected;
    for (int n = 1; n <= 400000; ++n)
        expected += std::to_string(n) + "\n";
    const std::atomic<bool> go = false;
    {
        ChildPipe child(numbers, "to count");
        std::string line;
        ASSERT_TRUE(child.ReadLine(line));
        std::string got = line + "\n";
        child.ReadAhead(size_t(1) << 20, go);
        std::string piece(10, '\0');
        ASSERT_EQ(child.Read(piece.data(), piece.size()), piece.size());
        got += piece;
        child.ReadAhead(size_t(3) << 20, go); // past the end
        ASSERT_TRUE(child.ReadLine(line));
        got += line + "\n" + child.ReadAll();
        EXPECT_TRUE(child.Finish()) << child.Message();
        EXPECT_TRUE(got == expected);
    }
    const std::atomic<bool> stop = true;
    ChildPipe silent({ "sh", "-c", "exec sleep 30" }, "to wait");
    silent.ReadAhead(100, stop);
}
} // namespace ornavel::cli::test
