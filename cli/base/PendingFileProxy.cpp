/*
 * Reads and writes at given offsets through one descriptor, keeping the first write error in
 * failure_ until Finish throws it. Reads and writes may come in any order, since each names its
 * own offset. Finish ends the work by closing the file, and the destructor closes only what Finish
 * has not.
 */
#include "PendingFileProxy.h"

#include "CliError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ornavel::cli {

PendingFileProxy::PendingFileProxy(const std::string& temporaryPath, const std::string& finalPath)
    : finalPath_(finalPath)
{
    // Without O_CREAT the temporary file must exist already, or the open fails.
    fd_ = open(temporaryPath.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0)
        throw InputError("cannot write \"" + finalPath_ + "\": " + std::strerror(errno));
}

PendingFileProxy::~PendingFileProxy()
{
    if (fd_ >= 0)
        ::close(fd_);
}

size_t PendingFileProxy::Read(void* buffer, size_t size, int64_t offset)
{
    if (fd_ < 0 || offset < 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t got
            = ::pread(fd_, static_cast<char*>(buffer) + done, size - done, offset + int64_t(done));
        // A signal came before any byte moved, so the same range is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

size_t PendingFileProxy::Write(const void* buffer, size_t size, int64_t offset)
{
    // After a failure nothing more is written: the file is lost anyway.
    if (failure_ != 0)
        return size;
    if (fd_ < 0 || offset < 0) {
        failure_ = EBADF;
        return size;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t put
            = ::pwrite(fd_, static_cast<const char*>(buffer) + done, size - done, offset + int64_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        // A pwrite that returns 0 sets no errno; it is kept as a full disk, where another try
        // could loop forever.
        if (put <= 0) {
            failure_ = put < 0 ? errno : ENOSPC;
            return size;
        }
        done += size_t(put);
    }
    // The furthest end reached, not a sum: 100 bytes at 0 and then 4 at 10 leave 100.
    size_ = std::max(size_, offset + int64_t(size));
    return size;
}

void PendingFileProxy::Finish()
{
    const int fd = fd_;
    // Cleared before the close, so that the destructor cannot close the same descriptor number
    // again.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && failure_ == 0)
        failure_ = errno;
    if (failure_ != 0)
        throw InputError("cannot write \"" + finalPath_ + "\": " + std::strerror(failure_));
}

} // namespace ornavel::cli
