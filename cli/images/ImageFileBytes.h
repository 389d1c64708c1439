// The bytes of a picture file as the renderer's own checks read them (at
// any offset, its size known, never past its end), the numbers in them in
// either byte order, and the refusal of a file whose structure is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ornavel::cli {

class FileBytes {
public:
    // An unreadable file, or one that is not a regular file, has no bytes.
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    uint64_t size() const { return size_; }

    // count bytes from offset at; false when the file ends first or
    // cannot be read (the image reader then says why).
    bool Read(uint64_t at, void* into, size_t count) const;

    // The bytes the file holds from offset at: 0 when at is past its end.
    uint64_t HeldFrom(uint64_t at) const { return at < size_ ? size_ - at : 0; }

private:
    int fd_;
    uint64_t size_ = 0;
};

uint32_t Big32(const uint8_t* p);
uint32_t Little32(const uint8_t* p);
uint16_t Big16(const uint8_t* p);
uint16_t Little16(const uint8_t* p);

// "WxH".
std::string SizeText(uint64_t width, uint64_t height);

// A whole number of any size, without an exponent.
std::string CountText(double value);

// InputError "cannot read the input image "<path>": <what>".
[[noreturn]] void Malformed(const std::string& path, const std::string& what);

} // namespace ornavel::cli
