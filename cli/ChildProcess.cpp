/*
 * Spawns a program with its output on a pipe and its error text in a temporary file, then serves
 * the output through one buffer. Fill refills that buffer for ReadLine and ReadAll, while Read
 * drains it and then reads the pipe directly, so the three can be mixed without losing bytes.
 * Finish closes the pipe and collects the exit status; the destructor calls it for a child not yet
 * collected.
 */
#include "ChildProcess.h"

#include "CliError.h"
#include "OneLine.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ornavel::cli {

namespace {
    // Large enough that a frame crosses the pipe in few reads.
    constexpr size_t kBufferSize = size_t(1) << 16;
    constexpr int kPipeSize = 1 << 20;
} // namespace

// A constructor that throws gets no destructor call, so each failure below closes what is open
// first.
ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::string& purpose)
    : program_(args.at(0))
    , buffer_(kBufferSize)
{
    log_ = std::tmpfile();
    int fds[2];
    if (!log_ || pipe2(fds, O_CLOEXEC) != 0) {
        if (log_)
            std::fclose(log_);
        throw InputError("cannot start " + args[0] + " " + purpose + ": " + std::strerror(errno));
    }
    // A bigger pipe lets the child run ahead by a frame; refused sizes keep
    // the default.
    fcntl(fds[0], F_SETPIPE_SZ, kPipeSize);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The pipe's descriptors close on exec; the copy made as descriptor 1 does not inherit that
    // flag.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(log_), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&child_, args[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the write end open, reads would never see the end of the output.
    close(fds[1]);
    // posix_spawnp returns the error number instead of setting errno.
    if (spawned != 0) {
        close(fds[0]);
        std::fclose(log_);
        child_ = -1;
        const std::string reason
            = spawned == ENOENT ? args[0] + " is not installed, or not on PATH" : std::strerror(spawned);
        throw InputError("cannot start " + args[0] + " " + purpose + ": " + reason);
    }
    pipe_ = fds[0];
}

ChildProcess::~ChildProcess()
{
    // Finish leaves child_ at -1, and kill(-1) would signal every process it may.
    if (child_ > 0) {
        kill(child_, SIGTERM);
        Finish();
    }
    if (pipe_ >= 0)
        close(pipe_);
    if (log_)
        std::fclose(log_);
}

// Overwrites the buffer, so callers use up its bytes first. 0 means the output has ended or the
// pipe is closed.
size_t ChildProcess::Fill()
{
    bufferStart_ = bufferEnd_ = 0;
    while (pipe_ >= 0) {
        const ssize_t got = read(pipe_, buffer_.data(), buffer_.size());
        if (got >= 0) {
            bufferEnd_ = size_t(got);
            return bufferEnd_;
        }
        if (errno != EINTR)
            ReadFailed();
    }
    return 0;
}

void ChildProcess::ReadFailed() const
{
    throw InputError("cannot read the output of " + program_ + ": " + std::strerror(errno));
}

size_t ChildProcess::Read(void* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    // What the buffer holds first, then large reads straight into data.
    const size_t buffered = std::min(size, bufferEnd_ - bufferStart_);
    // With 10 bytes buffered and 100 asked for, 10 are copied here and the loop reads the other
    // 90.
    std::memcpy(bytes, buffer_.data() + bufferStart_, buffered);
    bufferStart_ += buffered;
    done += buffered;
    while (done < size && pipe_ >= 0) {
        const ssize_t got = read(pipe_, bytes + done, size - done);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ReadFailed();
        }
        done += size_t(got);
    }
    return done;
}

// A line longer than the buffer is gathered over several fills. "ab\ncd" gives "ab", then "cd"
// although no newline ends it, then false; a blank line gives true with an empty string.
bool ChildProcess::ReadLine(std::string& line)
{
    line.clear();
    for (;;) {
        if (bufferStart_ == bufferEnd_ && Fill() == 0)
            return !line.empty();
        const uint8_t* start = buffer_.data() + bufferStart_;
        const auto* newline
            = static_cast<const uint8_t*>(std::memchr(start, '\n', bufferEnd_ - bufferStart_));
        const size_t length = newline ? size_t(newline - start) : bufferEnd_ - bufferStart_;
        line.append(reinterpret_cast<const char*>(start), length);
        bufferStart_ += length;
        if (newline) {
            ++bufferStart_;
            return true;
        }
    }
}

std::string ChildProcess::ReadAll()
{
    std::string all(reinterpret_cast<const char*>(buffer_.data() + bufferStart_), bufferEnd_ - bufferStart_);
    bufferStart_ = bufferEnd_ = 0;
    while (Fill() > 0)
        all.append(reinterpret_cast<const char*>(buffer_.data()), bufferEnd_);
    bufferStart_ = bufferEnd_ = 0;
    return all;
}

bool ChildProcess::Finish()
{
    // Closed before the wait: a child blocked on a full pipe would otherwise never exit. Unread
    // output is lost, and a child that dies of the broken pipe counts as failed.
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
    if (child_ > 0) {
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) { }
        child_ = -1;
        succeeded_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return succeeded_;
}

std::string ChildProcess::Message()
{
    std::string message;
    std::fflush(log_);
    // The child's descriptor 2 shares this file position, so rewinding is for after Finish, when
    // nothing more is written.
    std::rewind(log_);
    char chunk[512];
    size_t got = 0;
    // The size is tested before each append, so full chunks stop at eight, 4096 bytes, keeping the
    // start of the text.
    while ((got = std::fread(chunk, 1, sizeof chunk, log_)) > 0 && message.size() < 4000)
        message.append(chunk, got);
    message = OneLine(message);
    return message.empty() ? std::string("it said nothing") : message;
}

} // namespace ornavel::cli
