// A pending file's temporary name written through a checker of our own, so
// that every byte is checked here, whatever the writer itself notices or
// reports. The image library's writers reach it through their own proxy
// type (images/ImageFileAccess.cpp); PNG files are written through it
// directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ornavel::cli {

// Writes into temporaryPath, emptied first; errors name finalPath. A failed
// write is remembered and, towards the writer, taken as done: some writers
// end the whole program on a write error (one even calls exit), while here
// the first failure is reported by Finish, which is always called.
class PendingFileProxy final {
public:
    // InputError when the temporary file cannot be opened.
    PendingFileProxy(const std::string& temporaryPath, const std::string& finalPath);
    ~PendingFileProxy();
    PendingFileProxy(const PendingFileProxy&) = delete;
    PendingFileProxy& operator=(const PendingFileProxy&) = delete;

    // Bytes read at offset (fewer at the end of the file).
    size_t Read(void* buffer, size_t size, int64_t offset);
    // Always size: a failure is kept for Finish.
    size_t Write(const void* buffer, size_t size, int64_t offset);
    size_t Size() const { return size_t(size_); }

    // Closes the file; InputError naming the final file and the cause when
    // any write failed or the file could not be closed.
    void Finish();

private:
    std::string finalPath_;
    int fd_ = -1;
    int64_t size_ = 0;
    int failure_ = 0; // errno of the first failed write
};

} // namespace ornavel::cli
