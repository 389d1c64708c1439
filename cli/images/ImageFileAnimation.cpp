#include "ImageFileAnimation.h"

#include <cstdint>
#include <fstream>
#include <string_view>

namespace ornavel::cli {

namespace {
    bool ReadBytes(std::istream& in, uint8_t* into, std::streamsize count)
    {
        return bool(in.read(reinterpret_cast<char*>(into), count));
    }

    uint32_t Big32(const uint8_t* p)
    {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    // A GIF colour table follows its descriptor when the flags' top bit says
    // so: 2^(n+1) entries of three bytes, n the flags' low three bits.
    void SkipColourTable(std::istream& in, uint8_t flags)
    {
        if (flags & 0x80)
            in.ignore(3 * (2 << (flags & 7)));
    }

    // Data sub-blocks: a length byte, that many bytes, up to a zero length.
    // Skipped through the stream's buffer; the end of the file leaves the
    // stream failed.
    void SkipSubBlocks(std::istream& in)
    {
        for (int size = in.get(); size > 0; size = in.get())
            in.ignore(size);
    }

    // The blocks after a GIF's signature: its screen descriptor, then
    // extensions (0x21) and images (0x2C) up to the trailer (0x3B).
    bool GifHoldsSecondImage(std::istream& in)
    {
        uint8_t screen[7];
        if (!ReadBytes(in, screen, sizeof screen))
            return false;
        SkipColourTable(in, screen[4]);
        int images = 0;
        while (in) {
            const int block = in.get();
            if (block == 0x2C) {
                if (++images == 2)
                    return true;
                uint8_t descriptor[9];
                if (!ReadBytes(in, descriptor, sizeof descriptor))
                    return false;
                SkipColourTable(in, descriptor[8]);
                in.get(); // the LZW code size, then the image's data
            } else if (block == 0x21) {
                in.get(); // the extension's label, then its data
            } else {
                return false; // the trailer, the end of the file or damage
            }
            SkipSubBlocks(in);
        }
        return false;
    }

    // The chunks after a PNG's signature, each a length, a type, its data
    // and a CRC, up to the first image data.
    bool PngAnnouncesFrames(std::istream& in)
    {
        uint8_t head[8];
        while (ReadBytes(in, head, sizeof head)) {
            const uint32_t length = Big32(head);
            const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
            if (type == "IDAT" || length > 0x7FFFFFFFu)
                return false;
            if (type == "acTL") {
                // The frame count, then the number of plays.
                uint8_t control[8];
                return length == sizeof control && ReadBytes(in, control, sizeof control)
                    && Big32(control) > 1;
            }
            in.ignore(std::streamsize(length) + 4);
        }
        return false;
    }

    enum class Format { Other, Gif, Png };

    // The format the file's signature names; the stream is left after it.
    Format ReadSignature(std::istream& in)
    {
        char signature[8] = {};
        if (!in.read(signature, 6))
            return Format::Other;
        const std::string_view start(signature, 6);
        if (start == "GIF87a" || start == "GIF89a")
            return Format::Gif;
        return in.read(signature + 6, 2) && std::string_view(signature, 8) == "\x89PNG\r\n\x1A\n"
            ? Format::Png
            : Format::Other;
    }

    // The bytes a whole file of the format ends with: a GIF's trailer, a
    // PNG's IEND chunk (no data, then its type and its CRC).
    std::string_view EndOf(Format format)
    {
        switch (format) {
        case Format::Gif:
            return { "\x3B", 1 };
        case Format::Png:
            return { "IEND\xAE\x42\x60\x82", 8 };
        case Format::Other:
            break;
        }
        return {};
    }
} // namespace

bool IsAnimatedImage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    switch (ReadSignature(in)) {
    case Format::Gif:
        return GifHoldsSecondImage(in);
    case Format::Png:
        return PngAnnouncesFrames(in);
    case Format::Other:
        break;
    }
    return false;
}

bool EndsWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const Format format = ReadSignature(in);
    const std::string_view end = EndOf(format);
    if (end.empty() || !in.seekg(-std::streamoff(end.size()), std::ios::end))
        return false;
    std::string last(end.size(), '\0');
    return in.read(last.data(), std::streamsize(last.size())) && last == end;
}

} // namespace ornavel::cli
