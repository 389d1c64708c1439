// A render's claim on its output, so that two renders never write the same
// file at once (the last rename would win, and both would report success).
// The claim is a POSIX record lock on a hidden lock file beside the output:
// the kernel drops it when the render ends in any way, a crash included,
// and tells a second render which process holds it. A sequence claims only
// its frames (one byte of the lock file per frame number), so renders of
// other frames of the same sequence, as the farm's chunks are, go on side by
// side.
#pragma once

#include <cstdint>
#include <string>

namespace ornavel::cli {

class OutputLock {
public:
    // Claims outputPath (a sequence: its name with the frame number place,
    // frames first .. last; anything else: the whole file). InputError
    // naming the output and the other render's process id when another
    // render holds a claim on it. A folder or file system that cannot hold
    // the lock file claims nothing: writing the output says why it fails.
    OutputLock(const std::string& outputPath, bool sequence, int32_t first, int32_t last);
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
    // Lets the claim go, and removes the lock file when no other render
    // holds a claim in it.
    ~OutputLock();

    const std::string& lockPath() const { return lockPath_; }
    // Whether the claim is held (false where no lock file can be made).
    bool held() const { return fd_ >= 0; }

private:
    std::string lockPath_;
    int fd_ = -1;
};

// The lock file's name for an output: ".NAME.ornavel-lock" in its folder.
std::string LockPathOf(const std::string& outputPath);

// Removes the lock file of the claim this process holds, when no other
// render holds one in it: for the interrupt handler, which ends the program
// without running destructors.
void RemoveHeldOutputLock();

} // namespace ornavel::cli
