// A helper program (ffmpeg, ffprobe) run without a shell from an argument
// vector: what it writes on its standard output comes through a pipe, what it
// says on its standard error is kept in a temporary file for the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ornavel::cli {

class ChildProcess {
public:
    // Starts args[0], found on PATH, with the renderer's interrupt signals
    // unblocked and standard input from /dev/null. InputError naming the
    // program and `purpose` when it cannot start (one clear line when it is
    // not installed).
    ChildProcess(const std::vector<std::string>& args, const std::string& purpose);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is stopped (SIGTERM) and waited for.
    ~ChildProcess();

    // Reads up to size bytes, fewer only where the output ends; resumes after
    // interruptions. InputError when the pipe cannot be read.
    size_t Read(void* data, size_t size);
    // One line up to '\n' (not included); false at the end of the output.
    bool ReadLine(std::string& line);
    // Everything up to the end of the output.
    std::string ReadAll();

    // Closes the pipe, waits for the child (once) and tells whether it exited
    // with status 0.
    bool Finish();
    // What the child wrote on its standard error, on one line ("it said
    // nothing" when empty).
    std::string Message();

private:
    size_t Fill();
    [[noreturn]] void ReadFailed() const;

    std::string program_;
    pid_t child_ = -1;
    bool succeeded_ = false;
    int pipe_ = -1;
    std::FILE* log_ = nullptr;
    std::vector<uint8_t> buffer_;
    size_t bufferStart_ = 0;
    size_t bufferEnd_ = 0;
};

} // namespace ornavel::cli
