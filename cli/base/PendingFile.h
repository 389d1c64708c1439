// A file written under a temporary name in its final folder and renamed into
// place only when complete, so a failure never leaves a half-written file
// under the final name.
#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

namespace ornavel::cli {

class PendingFile {
public:
    // Reserves a fresh temporary name beside finalPath, hidden and with
    // its extension (an empty file is created there). InputError when the folder is missing or not writable.
    explicit PendingFile(std::string finalPath);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PendingFile();

    const std::string& finalPath() const { return finalPath_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

    // Syncs the temporary file to the disk and renames it to the final
    // name; InputError on failure (the temporary file is removed when the
    // object goes, the previous file of the final name stays as it was).
    void Commit();

    // Starts the child process that writes the file (start returns its id,
    // or -1 when it did not start) so that an interrupt cannot fall between
    // its start and its being known: an interrupt stops it before it removes
    // the file. Returns what start returned.
    pid_t StartWriter(const std::function<pid_t()>& start);

    // The writer has ended; an interrupt has nothing to stop any more.
    void WriterEnded();

private:
    std::string finalPath_;
    std::string temporaryPath_;
    bool committed_ = false;
    int slot_ = -1; // where the interrupt handler finds the temporary name
};

// From now on an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT, or a SIGPIPE
// sent to the process) removes the temporary
// files still pending, stopping their writers first, and then ends the
// program by that signal. Call it first in main, before any other thread
// starts: it blocks those signals in the calling thread, and so in every
// thread started later, and takes them on a thread of its own. Child
// processes must be started with the signals unblocked again. A write past
// the file size limit (SIGXFSZ) fails as a write error from now on. A write to a
// pipe whose reader has gone raises SIGPIPE in the writing thread alone,
// where it stays blocked: the write fails with EPIPE and nothing ends.
void RemovePendingFilesOnInterrupt();

// Whether fileName is a temporary name a PendingFile for finalPath writes
// under (".stem.XXXXXX.ext" in the same folder), as a killed render leaves it.
bool IsPendingNameOf(const std::string& finalPath, const std::string& fileName);

// Removes the temporary files still pending now, stopping their writers
// first: for a program that ends at once, e.g. when a library ends it.
void RemovePendingFilesNow();
// From now on the first interrupt calls stop (on the interrupt thread)
// instead of ending the program, for a program that ends cleanly by itself
// (a server that stops serving); a second interrupt ends it as above.
// nullptr goes back to ending at the first.
void StopOnInterruptWith(void (*stop)());

} // namespace ornavel::cli
