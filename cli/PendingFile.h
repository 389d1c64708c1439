// A file written under a temporary name in its final folder and renamed into
// place only when complete, so a failure never leaves a half-written file
// under the final name.
#pragma once

#include <string>

#include <sys/types.h>

namespace ornavel::cli {

class PendingFile {
public:
    // Reserves a fresh temporary name beside finalPath (an empty file is
    // created there). InputError when the folder is missing or not writable.
    explicit PendingFile(std::string finalPath);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PendingFile();

    const std::string& finalPath() const { return finalPath_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

    // Renames the temporary file to the final name; InputError on failure,
    // in which case the temporary file is removed.
    void Commit();

    // The child process that writes the file (0: none any more), which an
    // interrupt stops before it removes the file.
    void SetWriter(pid_t writer);

private:
    std::string finalPath_;
    std::string temporaryPath_;
    bool committed_ = false;
    int slot_ = -1; // where the interrupt handler finds the temporary name
};

// From now on an interrupt (SIGINT, SIGTERM, SIGHUP) removes the temporary
// files still pending before the program stops.
void RemovePendingFilesOnInterrupt();

} // namespace ornavel::cli
