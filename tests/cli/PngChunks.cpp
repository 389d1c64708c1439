/*
 * Walks a PNG's bytes from chunk to chunk by their length fields; the file variant reads the whole
 * file into memory and hands it to the same walk. CRCs are stepped over unchecked, and the walk
 * ends with the bytes, not at IEND.
 */
#include "PngChunks.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace ornavel::cli::test {

std::vector<std::pair<std::string, std::string>> PngChunksBesidesPixels(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> chunks;
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return {};
    for (size_t at = 8; at < bytes.size();) {
        // Length, type and CRC take 4 bytes each, so 12 is the smallest chunk. Testing this first
        // keeps the subtraction below from wrapping.
        if (bytes.size() - at < 12)
            return {};
        size_t length = 0;
        // Big-endian: bytes 0, 0, 1, 2 give 258.
        for (size_t i = 0; i < 4; ++i)
            length = length << 8 | uint8_t(bytes[at + i]);
        if (bytes.size() - at - 12 < length)
            return {};
        const std::string type = bytes.substr(at + 4, 4);
        if (type != "IDAT")
            chunks.emplace_back(type, bytes.substr(at + 8, length));
        at += 12 + length;
    }
    return chunks;
}

std::vector<std::pair<std::string, std::string>> PngFileChunksBesidesPixels(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return PngChunksBesidesPixels(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

} // namespace ornavel::cli::test
