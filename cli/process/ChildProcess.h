// Child processes (ffmpeg, ffprobe) started directly, never through a shell,
// and watched: one that makes no progress for the stall limit is stopped
// rather than waited for forever.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ornavel::cli {

// How long a child may go without progress before it is taken as hung:
// ORNAVEL_STALL_SECONDS from the environment (a positive number), else 120.
double StallSeconds();

// Where the child's standard streams go: a descriptor, or -1 for /dev/null;
// and a descriptor the child sees as its descriptor 3 ("pipe:3" to ffmpeg),
// or -1 for none.
struct ChildStreams {
    int in = -1;
    int out = -1;
    int err = -1;
    int extra = -1;
};

// Starts args[0], looked up on PATH, with args, the streams (and no other
// descriptor of this process, close-on-exec or not) and every signal
// unblocked (the renderer blocks its interrupt signals for the thread that
// takes them). Returns the process id, or -1 with error set to the reason.
// With ownGroup the child leads a process group of its own, so that what it
// starts in turn can be stopped with it (WaitForGroup). With endWithParent
// the child (an ornavel) is started with kEndWithParentVariable naming this
// process in its own environment alone, this process's left as it is (safe
// with other threads running); it ends when the calling thread ends, so call
// it on a thread that outlives the child. Each "NAME=value" of settings is
// set in the child's environment alone, in place of any value it had.
pid_t SpawnChild(const std::vector<std::string>& args, ChildStreams streams, int& error,
    bool ownGroup = false, bool endWithParent = false, const std::vector<std::string>& settings = {});

// Waits for a child that leads its own group (SpawnChild with ownGroup) to
// end, then kills what is left of its group and waits, a few seconds at most,
// until none of it remains; returns the child's wait status, or -1. A killed
// child's own children (an encoding ffmpeg) would otherwise live on and write
// into files after it.
int WaitForGroup(pid_t leader);

// The environment variable by which a parent asks its child ornavel to end
// when the parent ends, however it ends: its value is the parent's pid.
inline constexpr const char* kEndWithParentVariable = "ORNAVEL_END_WITH_PARENT";

// Asks the kernel for SIGTERM when the parent process ends, when this
// process was started with kEndWithParentVariable naming its parent; and
// when that parent has ended already, sends it now. The variable is
// removed, so that what this process starts does not inherit it. Call it
// after the interrupt handling is set up, so that the signal cleans up.
void EndWithParentWhenAsked();

// "ffmpeg is not installed, or not on PATH" for ENOENT, else the reason.
std::string SpawnFailure(const std::string& program, int error);

// Waits for the child to end and returns its wait status. progressed is
// asked now and then whether the child moved on since it was last asked;
// when it says no for StallSeconds() in a row, the child is killed and
// nullopt returned.
std::optional<int> WaitWatching(pid_t child, const std::function<bool()>& progressed);

// What a program printed, and how it ended.
struct FinishedRun {
    int status = 0; // the wait status
    std::string out;
    std::string err; // on one line
};

// Runs a program to its end with its output collected (stdin from
// /dev/null); it progresses while its output grows. InputError when it
// cannot be started or hangs.
FinishedRun RunToEnd(const std::vector<std::string>& args);

// An unnamed temporary file for a child's output, open for reading and
// writing and closed on exec, so that the children started later (a probe,
// the encoder) do not keep it, or one another's, open; null with errno set
// when it cannot be made.
std::FILE* OpenChildLog();

// What a temporary log file holds, on one line (at most a few thousand
// characters); "it said nothing" when it is empty.
std::string ReadLog(std::FILE* log);

// How a child ended, from its wait status, with what its log holds: the
// log alone when it exited; "it was killed by signal 9 (SIGKILL, Killed)",
// then what it said if anything, when a signal ended it.
std::string DescribeChildEnd(int waitStatus, std::FILE* log);

} // namespace ornavel::cli
