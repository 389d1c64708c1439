/*
 * Splits a picture into strips for encoding on several threads and merges the resulting JPEGs at
 * byte level, without decoding them. JpegStripRows picks the strip height; JoinJpegStrips then
 * expects strips cut to that height, in order from the top. PartsOf locates the headers and coded
 * data of each strip, and the joined file takes the first strip's headers, altered to describe the
 * whole picture. Input that doesn't fit ends in an exception through Refuse.
 */
#include "JpegStrips.h"

#include <algorithm>
#include <stdexcept>

namespace ornavel::cli {

namespace {
    constexpr int32_t kBlockRows = 16; // the largest block row of JPEG's sampling
    constexpr int64_t kStripPixels = int64_t(1)
        << 19; // below half a megapixel a strip costs more than it saves

    uint32_t Read16(const std::string& bytes, size_t at)
    {
        return uint32_t(static_cast<unsigned char>(bytes.at(at))) << 8
            | static_cast<unsigned char>(bytes.at(at + 1));
    }

    // Keeps only the low 16 bits, so callers check the range first.
    void Write16(std::string& bytes, size_t at, uint32_t value)
    {
        bytes.at(at) = static_cast<char>(value >> 8);
        bytes.at(at + 1) = static_cast<char>(value & 0xFF);
    }

    [[noreturn]] void Refuse(const char* why)
    {
        throw std::runtime_error(std::string("cannot join JPEG strips: ") + why);
    }

    // Where a JPEG's parts lie: its frame header, its scan header and its
    // coded data (up to its end marker).
    struct JpegParts {
        // Zero means not found yet; no marker segment can start there, since the file's first two
        // bytes are its start marker.
        size_t frame = 0; // the SOF0 marker
        size_t scan = 0; // the SOS marker
        size_t data = 0; // the first byte of coded data
        size_t end = 0; // the EOI marker
        int32_t blockWidth = 8;
        int32_t blockHeight = 8;
    };

    // Walks the header segments from marker to marker until the scan header, whose end is where
    // the coded data begins.
    JpegParts PartsOf(const std::string& jpeg)
    {
        JpegParts parts;
        if (jpeg.size() < 4 || Read16(jpeg, 0) != 0xFFD8)
            Refuse("a strip is not a JPEG");
        size_t at = 2;
        while (parts.data == 0) {
            if (at + 4 > jpeg.size() || static_cast<unsigned char>(jpeg[at]) != 0xFF)
                Refuse("a strip's headers are broken");
            const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
            const size_t length = Read16(jpeg, at + 2);
            if (marker == 0xC0) {
                parts.frame = at;
                // Counted from the marker: 2 bytes of marker, 2 of length, 1 of precision, 2 each
                // of height and width, then the component count at 9.
                const size_t components = static_cast<unsigned char>(jpeg.at(at + 9));
                for (size_t c = 0; c < components; ++c) {
                    // Horizontal factor in the high four bits, vertical in the low: 0x22 makes
                    // blocks of 16 by 16 pixels, 0x11 leaves them at 8 by 8.
                    const unsigned char sampling = static_cast<unsigned char>(jpeg.at(at + 11 + 3 * c));
                    parts.blockWidth = std::max(parts.blockWidth, 8 * (sampling >> 4));
                    parts.blockHeight = std::max(parts.blockHeight, 8 * (sampling & 15));
                }
            } else if ((marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                           && marker != 0xCC)
                || marker == 0xDD) {
                Refuse("a strip is not a baseline JPEG without restarts");
            } else if (marker == 0xDA) {
                parts.scan = at;
                parts.data = at + 2 + length;
            }
            // The length counts its own two bytes but not the marker's.
            at += 2 + length;
        }
        if (parts.frame == 0 || jpeg.size() < parts.data + 2 || Read16(jpeg, jpeg.size() - 2) != 0xFFD9)
            Refuse("a strip lacks its frame header or its end");
        parts.end = jpeg.size() - 2;
        return parts;
    }
} // namespace

int32_t JpegStripRows(int32_t width, int32_t height, int threads)
{
    if (threads < 2 || int64_t(width) * height < 2 * kStripPixels)
        return 0;
    // For 1920 x 1080 on 4 threads: 2073600 pixels allow 3 strips, 360 rows each, rounded up to
    // 368; the last strip gets the remaining 344.
    const int64_t strips = std::min<int64_t>(threads, int64_t(width) * height / kStripPixels);
    const int64_t rows = (height + strips - 1) / strips;
    const int64_t whole = (rows + kBlockRows - 1) / kBlockRows * kBlockRows;
    // A restart interval counts blocks in 16 bits.
    const int64_t blocksAcross = (int64_t(width) + kBlockRows - 1) / kBlockRows;
    if (whole >= height || blocksAcross * (whole / kBlockRows) > 0xFFFF)
        return 0;
    return int32_t(whole);
}

std::string JoinJpegStrips(
    const std::vector<std::string>& strips, int32_t width, int32_t height, int32_t stripRows)
{
    if (strips.empty() || height > 0xFFFF)
        Refuse("no strips, or a picture too tall");
    const JpegParts first = PartsOf(strips.front());
    if (stripRows % first.blockHeight != 0)
        Refuse("the strips are not whole block rows");
    // Uses the block size found in the strips, which may be smaller than the 16 assumed by
    // JpegStripRows, so the 16-bit limit is tested again.
    const int64_t interval
        = int64_t(width + first.blockWidth - 1) / first.blockWidth * (stripRows / first.blockHeight);
    if (interval > 0xFFFF)
        Refuse("a strip has more blocks than a restart interval counts");
    // The first strip's headers with the whole height, a restart interval of
    // one strip, and its scan header.
    std::string joined = strips.front().substr(0, first.scan);
    // The first strip's header gives only its own rows.
    Write16(joined, first.frame + 5, uint32_t(height));
    joined += std::string { char(0xFF), char(0xDD), 0, 4, static_cast<char>(interval >> 8),
        static_cast<char>(interval & 0xFF) };
    joined.append(strips.front(), first.scan, first.data - first.scan);
    for (size_t i = 0; i < strips.size(); ++i) {
        // The last strip may be shorter, so its comparison may skip the first 7 bytes of the frame
        // header, which end with the height.
        const JpegParts parts = i == 0 ? first : PartsOf(strips[i]);
        // The same tables and scan, or the data would mean something else.
        if (strips[i].compare(
                parts.frame, parts.data - parts.frame, strips.front(), first.frame, first.data - first.frame)
                != 0
            && (i + 1 != strips.size()
                || strips[i].compare(parts.frame + 7, parts.data - parts.frame - 7, strips.front(),
                       first.frame + 7, first.data - first.frame - 7)
                    != 0))
            Refuse("the strips were encoded differently");
        // Restart markers cycle through 0xD0 to 0xD7: strip 1 is preceded by 0xD0, strip 8 by
        // 0xD7, strip 9 by 0xD0 again.
        if (i > 0)
            joined += std::string { char(0xFF), static_cast<char>(0xD0 + (i - 1) % 8) };
        // Each strip's own end marker is left out, as it would end the picture early.
        joined.append(strips[i], parts.data, parts.end - parts.data);
    }
    joined += std::string { char(0xFF), char(0xD9) };
    return joined;
}

} // namespace ornavel::cli
