/*
 * Keeps one descriptor and the size found on opening; reads are checked against that size and name
 * their own offset, so callers may jump about in any order. Boxes reads only headers through it
 * and returns absolute ranges, which can be passed back in to list the boxes inside. Failed reads
 * give false or a shorter list; only Malformed throws.
 */
#include "ImageFileBytes.h"

#include "CliError.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ornavel::cli {

FileBytes::FileBytes(const std::string& path)
    : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    struct stat status;
    // A directory opens read-only too; its size stays 0, so Read refuses any byte of it.
    if (fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode))
        size_ = uint64_t(status.st_size);
}

FileBytes::~FileBytes()
{
    if (fd_ >= 0)
        close(fd_);
}

bool FileBytes::Read(uint64_t at, void* into, size_t count) const
{
    // Subtracting once at is within size_ cannot wrap, as at + count could.
    if (fd_ < 0 || at > size_ || count > size_ - at)
        return false;
    auto* bytes = static_cast<uint8_t*>(into);
    while (count > 0) {
        const ssize_t got = pread(fd_, bytes, count, off_t(at));
        // A short read goes round again; 0 means the file has shrunk since it was opened.
        if (got <= 0)
            return false;
        bytes += got;
        at += uint64_t(got);
        count -= size_t(got);
    }
    return true;
}

uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t Little32(const uint8_t* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint16_t Little16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The fifth char is the terminating zero, left unread: "jp2c" gives 0x6A703263.
uint32_t Id(const char (&name)[5]) { return Big32(reinterpret_cast<const uint8_t*>(name)); }

std::vector<Box> Boxes(const FileBytes& file, uint64_t at, uint64_t end, size_t most)
{
    std::vector<Box> boxes;
    while (at + 8 <= end && boxes.size() < most) {
        uint8_t head[16];
        if (!file.Read(at, head, 8))
            break;
        uint64_t size = Big32(head), header = 8;
        if (size == 1) {
            if (!file.Read(at + 8, head + 8, 8))
                break;
            size = uint64_t(Big32(head + 8)) << 32 | Big32(head + 12);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // The size counts the header: 20 at offset 100 means contents from 108 to 120. A smaller
        // one would end before its contents start.
        if (size < header)
            break;
        if (size > end - at) {
            boxes.push_back({ Big32(head + 4), at + header, end });
            break;
        }
        boxes.push_back({ Big32(head + 4), at + header, at + size });
        at += size;
    }
    return boxes;
}

std::string SizeText(uint64_t width, uint64_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string CountText(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

void Malformed(const std::string& path, const std::string& what)
{
    throw InputError("cannot read the input image \"" + path + "\": " + what);
}

} // namespace ornavel::cli
