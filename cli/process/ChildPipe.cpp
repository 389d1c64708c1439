/*
 * Starts a helper program and hands its standard output to the caller as raw bytes, lines or one
 * whole string. The reading methods share one buffer, whose unread bytes lie between bufferStart_
 * and bufferEnd_ and are used up before the pipe is read again, so the ways of reading can be
 * mixed without losing order. Read and Fill wait in AwaitData before they touch the pipe, and it
 * ends a child that stays silent too long. Finish closes our ends and collects the exit status;
 * later reads yield only what is still buffered.
 */
#include "ChildPipe.h"

#include "ChildProcess.h"
#include "CliError.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    // Large enough that a frame crosses the pipe in few reads.
    constexpr size_t kBufferSize = size_t(1) << 16;
    constexpr int kPipeSize = 1 << 20;
} // namespace

ChildPipe::ChildPipe(
    const std::vector<std::string>& args, const std::string& purpose, bool restLater, int input)
    : program_(args.at(0))
    , buffer_(kBufferSize)
{
    log_ = OpenChildLog();
    int fds[2] = { -1, -1 };
    int rest[2] = { -1, -1 };
    if (!log_ || pipe2(fds, O_CLOEXEC) != 0 || (restLater && pipe2(rest, O_CLOEXEC) != 0)) {
        // Saved first, since the closes below may change errno.
        const int error = errno;
        // The second pipe is tried last, so its ends are not open here. The destructor does not
        // run when a constructor throws, so everything opened so far is closed by hand, here and
        // after a failed start.
        for (const int fd : { fds[0], fds[1] })
            if (fd >= 0)
                close(fd);
        if (log_)
            std::fclose(log_);
        throw InputError("cannot start " + program_ + " " + purpose + ": " + std::strerror(error));
    }
    // A bigger pipe lets the child run ahead by a frame; a refused size
    // keeps the default.
    fcntl(fds[0], F_SETPIPE_SZ, kPipeSize);
    int error = 0;
    child_ = SpawnChild(args, { input, fds[1], fileno(log_), rest[0] }, error);
    // If we kept the write end, the pipe would never report its end after the child exits. A kept
    // read end of descriptor 3 would likewise hide the child's exit from GiveRest, which relies on
    // EPIPE.
    close(fds[1]);
    if (rest[0] >= 0)
        close(rest[0]);
    if (child_ <= 0) {
        close(fds[0]);
        if (rest[1] >= 0)
            close(rest[1]);
        std::fclose(log_);
        throw InputError("cannot start " + program_ + " " + purpose + ": " + SpawnFailure(program_, error));
    }
    pipe_ = fds[0];
    rest_ = rest[1];
}

ChildPipe::~ChildPipe()
{
    if (child_ > 0) {
        // A child still waiting for the rest of its input has done nothing
        // worth ending cleanly.
        kill(child_, rest_ >= 0 ? SIGKILL : SIGTERM);
        Finish();
    }
    if (pipe_ >= 0)
        close(pipe_);
    if (log_)
        std::fclose(log_);
}

bool ChildPipe::GiveRest(const std::string& text)
{
    const int capacity = fcntl(rest_, F_GETPIPE_SZ);
    const bool fits = capacity >= 0 && text.size() <= size_t(capacity);
    size_t done = 0;
    while (fits && done < text.size()) {
        const ssize_t written = write(rest_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // EPIPE: the child has gone (the renderer blocks SIGPIPE).
        if (written <= 0)
            break;
        done += size_t(written);
    }
    // Closing tells the child that its input is complete, and the cleared rest_ makes the
    // destructor use SIGTERM from now on.
    close(rest_);
    rest_ = -1;
    return fits && done == text.size();
}

void ChildPipe::ReadFailed() const
{
    throw InputError("cannot read the output of " + program_ + ": " + std::strerror(errno));
}

void ChildPipe::AwaitData()
{
    using Clock = std::chrono::steady_clock;
    // The deadline is set anew on each call, so it limits one silence and not the whole run.
    const auto deadline = Clock::now() + std::chrono::duration<double>(StallSeconds());
    for (;;) {
        pollfd watched { pipe_, POLLIN, 0 };
        const int ready = poll(&watched, 1, 1000);
        // The end of the output also wakes poll; the caller's read then returns 0.
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            ReadFailed();
        if (Clock::now() > deadline) {
            kill(child_, SIGKILL);
            Finish();
            throw InputError(
                program_ + " made no progress for " + ShowNumber(StallSeconds()) + " s and was stopped");
        }
    }
}

void ChildPipe::ReadAhead(size_t bytes, const std::atomic<bool>& stop)
{
    // The unread bytes go to the front, and the buffer grows to hold the
    // ones to come.
    std::memmove(buffer_.data(), buffer_.data() + bufferStart_, bufferEnd_ - bufferStart_);
    bufferEnd_ -= bufferStart_;
    bufferStart_ = 0;
    if (buffer_.size() < bytes)
        buffer_.resize(bytes);
    while (pipe_ >= 0 && bufferEnd_ < bytes && !stop.load()) {
        pollfd watched { pipe_, POLLIN, 0 };
        // Short waits let stop be noticed within about 20 ms even when the child is silent.
        const int ready = poll(&watched, 1, 20);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0)
            return;
        // With 300 bytes unread and 1000 wanted, this asks for at most 700, placed behind the
        // unread ones.
        const ssize_t got = read(pipe_, buffer_.data() + bufferEnd_, bytes - bufferEnd_);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return; // the end, or a failure the next read meets again
        bufferEnd_ += size_t(got);
    }
}

size_t ChildPipe::Fill()
{
    // A buffer grown to read ahead goes back to its own size once read.
    if (buffer_.size() > kBufferSize) {
        buffer_.resize(kBufferSize);
        buffer_.shrink_to_fit();
    }
    // Whatever the buffer held is dropped, so callers take the unread bytes before they call this.
    bufferStart_ = bufferEnd_ = 0;
    while (pipe_ >= 0) {
        AwaitData();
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

size_t ChildPipe::Read(void* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    // What the buffer holds first, then large reads straight into data.
    size_t done = std::min(size, bufferEnd_ - bufferStart_);
    std::memcpy(bytes, buffer_.data() + bufferStart_, done);
    bufferStart_ += done;
    // The buffer is empty if bytes are still wanted here, so reading past it keeps the order.
    while (done < size && pipe_ >= 0) {
        AwaitData();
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

bool ChildPipe::ReadLine(std::string& line)
{
    line.clear();
    for (;;) {
        // A last line without '\n' still counts: "ab\ncd" gives "ab", then "cd", then false.
        if (bufferStart_ == bufferEnd_ && Fill() == 0)
            return !line.empty();
        const uint8_t* start = buffer_.data() + bufferStart_;
        const auto* newline
            = static_cast<const uint8_t*>(std::memchr(start, '\n', bufferEnd_ - bufferStart_));
        const size_t length = newline ? size_t(newline - start) : bufferEnd_ - bufferStart_;
        // A line may span several fills, so each piece is appended until its '\n' turns up.
        line.append(reinterpret_cast<const char*>(start), length);
        bufferStart_ += length;
        if (newline) {
            ++bufferStart_;
            return true;
        }
    }
}

std::string ChildPipe::ReadAll()
{
    std::string all(reinterpret_cast<const char*>(buffer_.data() + bufferStart_), bufferEnd_ - bufferStart_);
    while (Fill() > 0)
        all.append(reinterpret_cast<const char*>(buffer_.data()), bufferEnd_);
    bufferStart_ = bufferEnd_ = 0;
    return all;
}

bool ChildPipe::Finish()
{
    // Closed before the wait: a child blocked on a full pipe, or waiting for descriptor 3, would
    // otherwise never exit and waitpid would hang.
    for (int* fd : { &pipe_, &rest_ })
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    if (child_ > 0) {
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) { }
        // Forgotten once waited for, since the system may reuse the number; a second call returns
        // the stored result and the destructor sends no signal.
        child_ = -1;
        succeeded_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        status_ = status;
    }
    return succeeded_;
}

std::string ChildPipe::Message() { return DescribeChildEnd(status_, log_); }

} // namespace ornavel::cli
