// Other programs started directly from an argument vector, never through a
// shell, so no argument (a file name, an option) can change what runs.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace ornavel::cli {

struct ProcessResult {
    bool started = false; // false: the program could not be started (reason in error)
    int exitCode = -1; // the exit status, or -1 when a signal ended it
    int signal = 0; // the signal that ended it, or 0
    std::string output; // what it wrote to standard output
    std::string error; // what it wrote to standard error, or why it did not start
};

// Starts args[0] (looked up on PATH when it has no slash) with args, stdin
// from /dev/null, and the interrupt signals unblocked; -1 when it cannot be
// started, with the reason in *reason. Its standard output and error go to
// outputFd and errorFd when those are 0 or more, else they are shared with
// ours.
pid_t StartProcess(
    const std::vector<std::string>& args, std::string* reason, int outputFd = -1, int errorFd = -1);

// Waits for the process and fills exitCode and signal of result.
void WaitProcess(pid_t child, ProcessResult& result);

// Runs the program to its end, collecting what it writes.
ProcessResult RunProcess(const std::vector<std::string>& args);

// "exited with status N" or "was ended by signal N (name)".
std::string DescribeEnd(const ProcessResult& result);

} // namespace ornavel::cli
