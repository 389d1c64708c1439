#include "PendingFile.h"

#include "CliError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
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
}

PendingFile::~PendingFile()
{
    if (!committed_)
        std::remove(temporaryPath_.c_str());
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
}

} // namespace ornavel::cli
