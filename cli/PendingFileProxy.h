// The image library's writers pointed at a pending file through a proxy of
// our own, so that every byte they write is checked here, whatever the
// writer itself notices or reports.
#pragma once

#include "PendingFile.h"

#include <OpenImageIO/filesystem.h>

#include <cstdint>

namespace ornavel::cli {

// Writes into the pending file's temporary name, emptied first. A failed
// write is remembered and, towards the writer, taken as done: some writers
// end the whole program on a write error (one even calls exit), while here
// the first failure is reported by Finish, which is always called.
class PendingFileProxy final : public OIIO::Filesystem::IOProxy {
public:
    // InputError when the temporary file cannot be opened.
    explicit PendingFileProxy(const PendingFile& file);
    ~PendingFileProxy() override;
    PendingFileProxy(const PendingFileProxy&) = delete;
    PendingFileProxy& operator=(const PendingFileProxy&) = delete;

    const char* proxytype() const override { return "pending file"; }
    size_t read(void* buffer, size_t size) override;
    size_t write(const void* buffer, size_t size) override;
    size_t pread(void* buffer, size_t size, int64_t offset) override;
    size_t pwrite(const void* buffer, size_t size, int64_t offset) override;
    size_t size() const override;

    // Closes the file; InputError naming the final file and the cause when
    // any write failed or the file could not be closed.
    void Finish();

private:
    const PendingFile& file_;
    int fd_ = -1;
    int64_t size_ = 0;
    int failure_ = 0; // errno of the first failed write
};

} // namespace ornavel::cli
