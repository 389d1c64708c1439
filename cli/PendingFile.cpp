#include "PendingFile.h"

#include "CliError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    // The temporary files still pending, kept where the interrupt handler
    // can reach them without allocating: an interrupted render removes them
    // as a failed one does. One file is pending at a time; a few slots spare.
    constexpr int kSlots = 4;
    constexpr size_t kPathSize = 4096;
    char pendingPaths[kSlots][kPathSize];
    volatile std::sig_atomic_t pendingUsed[kSlots];
    volatile pid_t pendingWriters[kSlots]; // a child process writing the file, or 0

    int RememberPending(const std::string& path)
    {
        if (path.size() >= kPathSize)
            return -1;
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!pendingUsed[slot]) {
                std::memcpy(pendingPaths[slot], path.c_str(), path.size() + 1);
                pendingWriters[slot] = 0;
                pendingUsed[slot] = 1;
                return slot;
            }
        }
        return -1;
    }

    void ForgetPending(int slot)
    {
        if (slot >= 0)
            pendingUsed[slot] = 0;
    }

    extern "C" void RemovePendingAndStop(int signal)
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
        }
        std::signal(signal, SIG_DFL);
        std::raise(signal);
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
    std::string hidden(1, '.');
    hidden.append(target.filename().string()).append(".XXXXXX");
    const std::string pattern = (std::filesystem::path(folder) / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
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

void PendingFile::SetWriter(pid_t writer)
{
    if (slot_ >= 0)
        pendingWriters[slot_] = writer;
}

void RemovePendingFilesOnInterrupt()
{
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        std::signal(signal, RemovePendingAndStop);
}

void PendingFile::Commit()
{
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
}

} // namespace ornavel::cli
