// The bytes of a picture file as the renderer's own checks read them (at
// any offset, its size known, never past its end), the numbers in them in
// either byte order, the boxes of the files made of them (JPEG 2000's JP2,
// the ISO base media file format of AVIF), and the refusal of a file whose
// structure is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A four-character code as the big-endian number files store it as.
uint32_t Id(const char (&name)[5]);

// A box: a 4-byte size (1: an 8-byte size follows the type; 0: to the end),
// a four-character type, then its contents.
struct Box {
    uint32_t type;
    uint64_t data; // where its contents start
    uint64_t end; // where it ends: at most where the boxes around it end
};

// The boxes one after another from at to end, up to most of them. The list
// stops at a box that cannot be read, and after one that runs past end
// (cut short there, as a reader would take it).
std::vector<Box> Boxes(const FileBytes& file, uint64_t at, uint64_t end, size_t most = 4096);

// "WxH".
std::string SizeText(uint64_t width, uint64_t height);

// A whole number of any size, without an exponent.
std::string CountText(double value);

// InputError "cannot read the input image "<path>": <what>".
[[noreturn]] void Malformed(const std::string& path, const std::string& what);

} // namespace ornavel::cli
