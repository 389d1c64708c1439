#include "PendingFile.h"

#include "OutputLock.h"

#include "CliError.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    // The temporary files still pending, and the child process writing each
    // (0: none), where the interrupt thread finds them. The lock makes each
    // change whole: an interrupt waits for a file to be created and noted,
    // or for its writer to be started and noted, so it never falls between
    // the two and misses one. A sequence writes a few frames at once (at
    // most four); slots to spare.
    // Plain arrays, which nothing destroys, since the interrupt thread may
    // still read them while the program exits.
    constexpr int kSlots = 16;
    constexpr size_t kPathSize = 4096;
    std::mutex pendingLock;
    char pendingPaths[kSlots][kPathSize];
    bool pendingUsed[kSlots];
    pid_t pendingWriters[kSlots];

    // Call with the lock held.
    int RememberPending(const std::string& path)
    {
        if (path.size() >= kPathSize)
            return -1;
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!pendingUsed[slot]) {
                std::memcpy(pendingPaths[slot], path.c_str(), path.size() + 1);
                pendingWriters[slot] = 0;
                pendingUsed[slot] = true;
                return slot;
            }
        }
        return -1;
    }

    void ForgetPending(int slot)
    {
        if (slot < 0)
            return;
        std::lock_guard lock(pendingLock);
        pendingUsed[slot] = false;
    }

    // Call with the lock held.
    void RemovePendingLocked()
    {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!pendingUsed[slot])
                continue;
            // A writer still running could create the file again after it
            // is removed: stop it and wait for it first.
            if (const pid_t writer = pendingWriters[slot]; writer > 0) {
                kill(writer, SIGKILL);
                waitpid(writer, nullptr, 0);
            }
            unlink(pendingPaths[slot]);
            pendingUsed[slot] = false;
        }
    }

    sigset_t InterruptSignals()
    {
        sigset_t signals;
        sigemptyset(&signals);
        for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
            sigaddset(&signals, signal);
        return signals;
    }

    // What the first interrupt calls in place of ending the program.
    std::atomic<void (*)()> interruptStop { nullptr };

    // Waits for an interrupt, removes what is pending and ends the program
    // with that signal. The lock is kept to the end, so nothing new starts
    // pending meanwhile. With a stop function set, the first interrupt
    // calls it instead and the program ends itself; a second one ends it.
    void StopOnInterrupt(sigset_t signals)
    {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) { }
        if (void (*stop)() = interruptStop.exchange(nullptr)) {
            stop();
            while (sigwait(&signals, &signal) != 0) { }
        }
        pendingLock.lock();
        RemovePendingLocked();
        RemoveHeldOutputLock();
        std::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        raise(signal);
        _exit(128 + signal);
    }

    constexpr const char* kUniquePart = "XXXXXX";

    // The hidden name a file is written under: mkstemps makes the Xs unique.
    // With the final name's extension, which some writers read to choose a
    // variant of their format.
    std::string HiddenName(const std::filesystem::path& target)
    {
        std::string name(1, '.');
        name.append(target.stem().string())
            .append(1, '.')
            .append(kUniquePart)
            .append(target.extension().string());
        return name;
    }

    std::string FolderOf(const std::string& path)
    {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        return folder.empty() ? std::string(".") : folder.string();
    }
} // namespace

PendingFile::PendingFile(std::string finalPath)
    : finalPath_(std::move(finalPath))
{
    const std::filesystem::path target(finalPath_);
    if (target.filename().empty())
        throw InputError("cannot write \"" + finalPath_ + "\": it names a folder, not a file");
    const std::string folder = FolderOf(finalPath_);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw InputError("cannot write \"" + finalPath_ + "\": the folder \"" + folder + "\" does not exist");

    // Hidden, unique, in the same folder, so the final rename stays on one
    // file system and is atomic.
    const std::string extension = target.extension().string();
    const std::string pattern = (std::filesystem::path(folder) / HiddenName(target)).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    std::lock_guard lock(pendingLock);
    const int fd = mkstemps(name.data(), int(extension.size()));
    if (fd < 0)
        throw InputError("cannot write \"" + finalPath_ + "\": " + std::strerror(errno));
    close(fd);
    temporaryPath_ = name.data();
    slot_ = RememberPending(temporaryPath_);
}

PendingFile::~PendingFile()
{
    if (!committed_)
        std::remove(temporaryPath_.c_str());
    ForgetPending(slot_);
}

pid_t PendingFile::StartWriter(const std::function<pid_t()>& start)
{
    std::lock_guard lock(pendingLock);
    const pid_t writer = start();
    if (slot_ >= 0)
        pendingWriters[slot_] = writer > 0 ? writer : 0;
    return writer;
}

void PendingFile::WriterEnded()
{
    std::lock_guard lock(pendingLock);
    if (slot_ >= 0)
        pendingWriters[slot_] = 0;
}

void RemovePendingFilesOnInterrupt()
{
    // Blocked here, and so in every thread started from now on, the signals
    // reach only the thread that waits for them.
    const sigset_t signals = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(StopOnInterrupt, signals).detach();
    // A file grown past the size limit fails its write, which is reported,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

void RemovePendingFilesNow()
{
    std::lock_guard lock(pendingLock);
    RemovePendingLocked();
    RemoveHeldOutputLock();
}

namespace {
    // Flushes a file (or folder) to the disk; the errno of the failure, or 0.
    int SyncPath(const std::string& path, int flags)
    {
        const int fd = open(path.c_str(), flags | O_CLOEXEC);
        if (fd < 0)
            return errno;
        int failure = fsync(fd) == 0 ? 0 : errno;
        if (close(fd) != 0 && failure == 0)
            failure = errno;
        return failure;
    }
} // namespace
void StopOnInterruptWith(void (*stop)()) { interruptStop.store(stop); }

void PendingFile::Commit()
{
    // The data reach the disk before the name does: a full or failing disk
    // shows here (a delayed write fails at the latest when synced), and a
    // crash after the rename cannot leave an empty file under the name.
    if (const int failure = SyncPath(temporaryPath_, O_RDONLY); failure != 0)
        throw InputError("cannot write \"" + finalPath_ + "\": " + std::strerror(failure));
    // mkstemp makes the file private; give it the permissions a newly
    // created file would have.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporaryPath_.c_str(), 0666 & ~mask);
    if (std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        throw InputError("cannot write \"" + finalPath_ + "\": " + reason);
    }
    committed_ = true;
    ForgetPending(slot_);
    slot_ = -1;
    // The rename itself, kept on the disk; a folder that cannot be synced
    // (some file systems refuse) still holds the complete file.
    SyncPath(FolderOf(finalPath_), O_RDONLY | O_DIRECTORY);
}

bool IsPendingNameOf(const std::string& finalPath, const std::string& fileName)
{
    const std::string hidden = HiddenName(std::filesystem::path(finalPath));
    const size_t unique = hidden.find(kUniquePart);
    const size_t uniqueSize = std::strlen(kUniquePart);
    return fileName.size() == hidden.size() && fileName.compare(0, unique, hidden, 0, unique) == 0
        && fileName.compare(unique + uniqueSize, std::string::npos, hidden, unique + uniqueSize) == 0;
}

} // namespace ornavel::cli
