#include "ImageFileStructure.h"

#include "AvifSizeClaim.h"
#include "CliError.h"
#include "ImageDataClaims.h"
#include "ImageFileBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ornavel::cli {

namespace {
    // ---- DPX -------------------------------------------------------------

    // The generic and industry headers take the first 2048 bytes; user data
    // follows them. 0xFFFFFFFF says "no size given".
    constexpr uint64_t kDpxFixedHeaders = 2048;
    constexpr uint32_t kDpxUndefined = 0xFFFFFFFF;

    void CheckDpx(const FileBytes& file, bool bigEndian, const std::string& path)
    {
        uint8_t header[36];
        if (!file.Read(0, header, sizeof header))
            return;
        const uint32_t userSize = bigEndian ? Big32(header + 32) : Little32(header + 32);
        if (userSize != kDpxUndefined && kDpxFixedHeaders + userSize > file.size())
            Malformed(path,
                "its DPX header gives " + std::to_string(userSize)
                    + " bytes of user data, more than the file holds after its headers ("
                    + std::to_string(file.size()) + " bytes in all): the header is damaged");
    }

    // ---- IFF (tiled, as picture programs write it) -------------------------

    // Header flags.
    constexpr uint32_t kIffRgb = 0x1;
    constexpr uint32_t kIffAlpha = 0x2;
    constexpr uint32_t kIffBlack = 0x10;
    constexpr uint32_t kIffRunLength = 1; // compression

    struct IffHeader {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t flags = 0;
        uint16_t bytes = 0; // 0: 8-bit samples, else 16-bit
        uint32_t compression = 0;
        uint32_t x = 0; // where the picture's top left corner lies
        uint32_t y = 0;
    };

    struct IffChunk {
        uint32_t id;
        uint64_t data; // offset of its data
        uint32_t size; // as its header gives it, padding to 4 bytes included
        uint64_t stored; // what the file holds of it: writers leave out the last chunk's padding
    };

    std::string Place(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2)
    {
        std::string place = "(";
        place += std::to_string(x1) + "," + std::to_string(y1) + ")-(";
        place += std::to_string(x2) + "," + std::to_string(y2) + ")";
        return place;
    }

    // Whether run-length data unpacks to exactly planes runs of count
    // values each: a byte n < 128 is followed by n + 1 literal values, a
    // byte n >= 128 by one value repeated n - 127 times. A run that crosses
    // from one plane into the next, or data that ends first, is refused.
    bool UnpacksExactly(const std::vector<uint8_t>& data, size_t planes, uint64_t count)
    {
        size_t at = 0;
        for (size_t plane = 0; plane < planes; ++plane) {
            uint64_t filled = 0;
            while (filled < count) {
                if (at >= data.size())
                    return false;
                const uint8_t code = data[at++];
                const uint64_t run = uint64_t(code & 0x7F) + 1;
                const size_t stored = code & 0x80 ? 1 : size_t(run);
                if (run > count - filled || stored > data.size() - at)
                    return false;
                at += stored;
                filled += run;
            }
        }
        return true;
    }

    // Returns the tile's pixel count.
    uint64_t CheckIffTile(
        const FileBytes& file, const IffChunk& tile, const IffHeader& header, const std::string& path)
    {
        uint8_t corners[8];
        if (tile.stored < sizeof corners || !file.Read(tile.data, corners, sizeof corners))
            Malformed(
                path, "an IFF tile of " + std::to_string(tile.size) + " bytes has no place in the picture");
        const uint32_t x1 = Big16(corners), y1 = Big16(corners + 2), x2 = Big16(corners + 4),
                       y2 = Big16(corners + 6);
        if (x2 < x1 || y2 < y1 || x2 >= header.width || y2 >= header.height)
            Malformed(path,
                "its IFF tile " + Place(x1, y1, x2, y2) + " lies outside its " + std::to_string(header.width)
                    + "x" + std::to_string(header.height) + " pixels");
        const uint64_t pixels = uint64_t(x2 - x1 + 1) * (y2 - y1 + 1);
        const size_t channels = size_t((header.flags & kIffRgb ? 3 : 0) + (header.flags & kIffAlpha ? 1 : 0));
        const size_t planes = channels * (header.bytes == 0 ? 1 : 2);
        const uint64_t stored = tile.stored - sizeof corners;
        // A tile that packing would not shrink is stored as it is.
        if (tile.size - sizeof corners >= pixels * planes) {
            if (stored < pixels * planes)
                Malformed(path, "it is cut short in its IFF tile " + Place(x1, y1, x2, y2));
            return pixels;
        }
        std::vector<uint8_t> data;
        if (header.compression == kIffRunLength) {
            data.resize(size_t(stored));
            if (!file.Read(tile.data + sizeof corners, data.data(), data.size()))
                Malformed(path, "it is cut short in its IFF tile " + Place(x1, y1, x2, y2));
        }
        if (header.compression != kIffRunLength || !UnpacksExactly(data, planes, pixels))
            Malformed(path,
                "its IFF tile " + Place(x1, y1, x2, y2) + " holds " + std::to_string(stored)
                    + " bytes that do not unpack to its " + std::to_string(pixels) + " pixels of "
                    + std::to_string(planes) + " bytes");
        return pixels;
    }

    void CheckIff(const FileBytes& file, const std::string& path)
    {
        uint8_t start[12];
        if (!file.Read(0, start, sizeof start) || Big32(start + 8) != Id("CIMG"))
            return;
        // The chunks after the form's own header, to the end of the file
        // (as the reader takes them, whatever size the form gives), and
        // those inside each tile group.
        std::vector<IffChunk> chunks;
        std::vector<IffChunk> tiles;
        const auto walk = [&](uint64_t at, uint64_t end, std::vector<IffChunk>& into, auto& self) -> void {
            while (at + 8 <= end) {
                uint8_t head[12];
                if (!file.Read(at, head, 8))
                    Malformed(path, "it cannot be read to its end");
                const uint64_t size = Big32(head + 4);
                const IffChunk chunk { Big32(head), at + 8, uint32_t(size), std::min(size, end - (at + 8)) };
                if (chunk.data + chunk.size > (end + 3) / 4 * 4)
                    Malformed(path,
                        "it is cut short: an IFF chunk of " + std::to_string(chunk.size) + " bytes at byte "
                            + std::to_string(at) + " runs past the end of the file");
                if (chunk.id == Id("FOR4") && chunk.size >= 4 && file.Read(chunk.data, head + 8, 4)
                    && Big32(head + 8) == Id("TBMP"))
                    self(chunk.data + 4, chunk.data + chunk.stored, tiles, self);
                else
                    into.push_back(chunk);
                at = (chunk.data + chunk.size + 3) / 4 * 4;
            }
        };
        walk(sizeof start, file.size(), chunks, walk);

        IffHeader header;
        bool found = false;
        for (const IffChunk& chunk : chunks) {
            uint8_t fields[32];
            if (chunk.id != Id("TBHD") || chunk.stored < sizeof fields
                || !file.Read(chunk.data, fields, sizeof fields))
                continue;
            header = { Big32(fields), Big32(fields + 4), Big32(fields + 12), Big16(fields + 16),
                Big32(fields + 20), Big32(fields + 24), Big32(fields + 28) };
            found = true;
            break;
        }
        if (!found)
            return; // the reader says what is missing
        // Without colour the reader trips over its own checks of the other
        // flags; nothing could be rendered from such a file anyway.
        if (!(header.flags & kIffRgb))
            Malformed(path, "its IFF header marks no colour (RGB) channels");
        if (header.flags & kIffBlack)
            Malformed(path, "its IFF header marks it both black (no pixels stored) and coloured");
        // The reader places tiles wrongly, and past its buffers, for a
        // picture whose corner is not at (0, 0).
        if (header.x != 0 || header.y != 0)
            Malformed(path,
                "its IFF header puts its top left corner at (" + std::to_string(header.x) + ","
                    + std::to_string(header.y) + "); only pictures that start at (0,0) are read");
        uint64_t covered = 0;
        for (const IffChunk& tile : tiles)
            if (tile.id == Id("RGBA"))
                covered += CheckIffTile(file, tile, header, path);
        if (covered != uint64_t(header.width) * header.height)
            Malformed(path,
                "its IFF tiles hold " + std::to_string(covered) + " pixels, not the "
                    + std::to_string(uint64_t(header.width) * header.height) + " of its "
                    + std::to_string(header.width) + "x" + std::to_string(header.height) + " picture");
    }

    // The memory a picture of the size claimed takes, as the renderer reads
    // it (four channels of samples, then the input and output worlds at up
    // to 16 bytes a pixel), plus what the reader itself holds a pixel.
    void RequireMemoryFor(const std::string& path, uint64_t width, uint64_t height, double sampleSize,
        double readerBytesPerPixel)
    {
        RequireMemory("the input image \"" + path + "\"", SizeText(width, height),
            double(width) * double(height) * (4.0 * sampleSize + 2.0 * 16.0 + readerBytesPerPixel));
    }

    // ---- GIF ---------------------------------------------------------------

    // The reader decodes the whole picture onto a canvas of the screen's
    // size, four bytes a pixel, as soon as it is opened, and counts that
    // canvas's bytes in an int. An LZW code is at least two bits wide and
    // stands for at most 4096 pixels, which bounds what an image's data can
    // hold.
    constexpr uint64_t kGifCanvasMostPixels = uint64_t(INT32_MAX) / 4;
    constexpr uint64_t kLzwMostPixelsPerCode = 4096;

    void CheckGif(const FileBytes& file, const std::string& path)
    {
        uint8_t screen[13];
        if (!file.Read(0, screen, sizeof screen))
            return;
        const uint32_t width = Little16(screen + 6), height = Little16(screen + 8);
        if (uint64_t(width) * height > kGifCanvasMostPixels)
            Malformed(path,
                "its GIF screen of " + SizeText(width, height)
                    + " pixels is more than the GIF reader can hold (" + std::to_string(kGifCanvasMostPixels)
                    + " pixels at most)");
        RequireMemoryFor(path, width, height, 1.0, 4.0);
        const auto colourTable = [](uint8_t flags) { return flags & 0x80 ? 3u * (2u << (flags & 7)) : 0u; };
        uint64_t at = sizeof screen + colourTable(screen[10]);
        // Sub-blocks from at, each a length byte and that many bytes, up to
        // a zero length: the bytes the file holds of them, and whether they
        // end before the file does.
        struct Data {
            uint64_t bytes = 0;
            bool ended = false;
        };
        const auto subBlocks = [&](uint64_t& from) {
            Data data;
            for (uint8_t size = 0; file.Read(from++, &size, 1);) {
                if (size == 0) {
                    data.ended = true;
                    break;
                }
                data.bytes += std::min<uint64_t>(size, file.size() - std::min(from, file.size()));
                from += size;
            }
            return data;
        };
        for (uint8_t block = 0; file.Read(at++, &block, 1);) {
            if (block == 0x21) {
                ++at; // the extension's label
                if (!subBlocks(at).ended)
                    return;
            } else if (block == 0x2C) {
                uint8_t descriptor[10]; // the descriptor's nine bytes, then the LZW code size
                if (!file.Read(at, descriptor, 9))
                    return;
                at += 9 + colourTable(descriptor[8]);
                if (!file.Read(at++, descriptor + 9, 1))
                    return;
                const uint64_t imageWidth = Little16(descriptor + 4), imageHeight = Little16(descriptor + 6);
                const Data data = subBlocks(at);
                const uint64_t codeBits = std::max(2u, descriptor[9] + 1u);
                if (imageWidth * imageHeight > data.bytes * 8 / codeBits * kLzwMostPixelsPerCode)
                    Malformed(path,
                        "its GIF image of " + SizeText(imageWidth, imageHeight) + " pixels has "
                            + std::to_string(data.bytes)
                            + " bytes of picture data, too few to hold them: the file is cut short or "
                              "damaged");
                if (!data.ended)
                    return;
            } else {
                return; // the trailer, or damage the reader names
            }
        }
    }

    // ---- JPEG 2000 ------------------------------------------------------------

    // The reader decodes every component, a 32-bit integer a sample, as soon
    // as it is opened. The codestream's SIZ marker gives the size, either at
    // the start of the file or in the JP2 file's codestream box.
    void CheckJpeg2000Codestream(const FileBytes& file, uint64_t at, const std::string& path)
    {
        uint8_t siz[43];
        if (!file.Read(at, siz, sizeof siz) || Big16(siz) != 0xFF4F || Big16(siz + 2) != 0xFF51)
            return;
        const uint32_t right = Big32(siz + 8), bottom = Big32(siz + 12), left = Big32(siz + 16),
                       top = Big32(siz + 20);
        const uint32_t components = Big16(siz + 40);
        if (right <= left || bottom <= top || components == 0)
            return; // the reader says what is wrong
        const double sampleSize = (siz[42] & 0x7F) + 1 > 8 ? 2.0 : 1.0;
        RequireMemoryFor(path, right - left, bottom - top, sampleSize, 4.0 * components);
    }

    void CheckJp2(const FileBytes& file, const std::string& path)
    {
        for (const Box& box : Boxes(file, 0, file.size()))
            if (box.type == Id("jp2c"))
                return CheckJpeg2000Codestream(file, box.data, path);
    }
} // namespace

void RequireSoundStructure(const std::string& path)
{
    const FileBytes file(path);
    char magic[4];
    if (!file.Read(0, magic, sizeof magic))
        return;
    if (std::memcmp(magic, "SDPX", 4) == 0 || std::memcmp(magic, "XPDS", 4) == 0)
        CheckDpx(file, magic[0] == 'S', path);
    else if (std::memcmp(magic, "FOR4", 4) == 0)
        CheckIff(file, path);
    else if (std::memcmp(magic, "GIF8", 4) == 0)
        CheckGif(file, path);
    else if (std::memcmp(magic, "\xFF\x4F\xFF\x51", 4) == 0)
        CheckJpeg2000Codestream(file, 0, path);
    else if (std::memcmp(magic, "\0\0\0\x0C", 4) == 0)
        CheckJp2(file, path);
    else if (std::memcmp(magic + 0, "\0\0\0", 3) == 0)
        RequireAvifSizeAsCoded(file, path);
    else
        RequireClaimedData(file, path);
}

} // namespace ornavel::cli
