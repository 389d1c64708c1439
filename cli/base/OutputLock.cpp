#include "OutputLock.h"

#include "CliError.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    // The claim this process holds, for the interrupt handler: its lock
    // file's descriptor and name. Plain storage, which nothing destroys.
    constexpr size_t kPathSize = 4096;
    std::atomic<int> heldFd { -1 };
    char heldPath[kPathSize];

    // A write lock on bytes start .. start + length - 1 (length 0: to the
    // end of any file), without waiting.
    struct flock Range(short type, off_t start, off_t length)
    {
        struct flock range { };
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        return range;
    }

    bool SameFile(int fd, const std::string& path)
    {
        struct stat open { }, named { };
        return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev
            && open.st_ino == named.st_ino;
    }

    // Removes the lock file when this process can lock the whole of it,
    // that is, when no other process holds a claim in it. A render that
    // opened it meanwhile finds its lock on a removed file and opens the
    // file again.
    void RemoveIfUnclaimed(int fd, const char* path)
    {
        struct flock whole = Range(F_WRLCK, 0, 0);
        if (fcntl(fd, F_SETLK, &whole) == 0)
            unlink(path);
    }
} // namespace

std::string LockPathOf(const std::string& outputPath)
{
    const std::filesystem::path output(outputPath);
    std::string name(1, '.');
    name.append(output.filename().string()).append(".ornavel-lock");
    return (output.parent_path() / name).string();
}

OutputLock::OutputLock(const std::string& outputPath, bool sequence, int32_t first, int32_t last)
    : lockPath_(LockPathOf(outputPath))
{
    if (lockPath_.size() >= kPathSize)
        return;
    // Frame f is byte f of the file; first is at least 0.
    const off_t start = sequence ? off_t(first) : 0;
    const off_t length = sequence ? off_t(last) - off_t(first) + 1 : 0;
    // A lock on a file another render removed meanwhile claims nothing:
    // open it again (a few times at most, as often as renders come and go).
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        struct flock claim = Range(F_WRLCK, start, length);
        if (fcntl(fd, F_SETLK, &claim) != 0) {
            const int failure = errno;
            struct flock holder = Range(F_WRLCK, start, length);
            const bool known = fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
            // A render that has just finished locks all of its lock file to
            // remove it: once it is removed, the claim is on a file nobody
            // else will open.
            const bool removed = !SameFile(fd, lockPath_);
            close(fd);
            if (failure != EACCES && failure != EAGAIN)
                return; // a file system without locks
            if (!known || removed)
                continue; // let go meanwhile
            std::string what = "\"" + outputPath + "\"";
            if (sequence)
                what.insert(0, "frames " + std::to_string(first) + "-" + std::to_string(last) + " of ");
            throw InputError("cannot write " + what + ": another render (process "
                + std::to_string(holder.l_pid) + ") is writing " + (sequence ? "some of them" : "it")
                + " now; wait for it to end, or name another output");
        }
        if (SameFile(fd, lockPath_)) {
            fd_ = fd;
            std::memcpy(heldPath, lockPath_.c_str(), lockPath_.size() + 1);
            heldFd.store(fd);
            return;
        }
        close(fd);
    }
}

OutputLock::~OutputLock()
{
    if (fd_ < 0)
        return;
    heldFd.store(-1);
    RemoveIfUnclaimed(fd_, lockPath_.c_str());
    close(fd_);
}

void RemoveHeldOutputLock()
{
    if (const int fd = heldFd.exchange(-1); fd >= 0)
        RemoveIfUnclaimed(fd, heldPath);
}

} // namespace ornavel::cli
