#include "AvifSizeClaim.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ornavel::cli {

namespace {
    const Box* Find(const std::vector<Box>& boxes, const char (&type)[5])
    {
        const auto found
            = std::find_if(boxes.begin(), boxes.end(), [&](const Box& box) { return box.type == Id(type); });
        return found == boxes.end() ? nullptr : &*found;
    }

    // The bytes of a box's contents, or of count bytes from at; none when
    // they cannot be read or are more than a header box holds.
    std::vector<uint8_t> Bytes(const FileBytes& file, uint64_t at, uint64_t count)
    {
        constexpr uint64_t kMostBytes = 1 << 20;
        std::vector<uint8_t> bytes(size_t(std::min(count, kMostBytes)));
        if (!file.Read(at, bytes.data(), bytes.size()))
            bytes.clear();
        return bytes;
    }
    std::vector<uint8_t> Contents(const FileBytes& file, const Box& box)
    {
        return Bytes(file, box.data, box.end - box.data);
    }

    // Big-endian numbers of whole bytes, or of bits, read in turn; zero,
    // and bad() from then on, once the data ends.
    class Reader {
    public:
        explicit Reader(std::vector<uint8_t> bytes)
            : bytes_(std::move(bytes))
        {
        }
        uint64_t Bytes(size_t count) { return Bits(8 * count); }
        uint64_t Bits(size_t count)
        {
            uint64_t value = 0;
            for (size_t i = 0; i < count; ++i) {
                if (bit_ >= bytes_.size() * 8) {
                    bad_ = true;
                    return 0;
                }
                value = value << 1 | (uint64_t(bytes_[bit_ / 8]) >> (7 - bit_ % 8) & 1u);
                ++bit_;
            }
            return value;
        }
        // AV1's uvlc(): leading zeros, then as many bits more.
        uint64_t Uvlc()
        {
            size_t zeros = 0;
            while (!bad_ && Bits(1) == 0)
                if (++zeros >= 32)
                    return UINT32_MAX;
            return Bits(zeros) + (uint64_t(1) << zeros) - 1;
        }
        bool bad() const { return bad_; }

    private:
        std::vector<uint8_t> bytes_;
        size_t bit_ = 0;
        bool bad_ = false;
    };

    struct FrameSize {
        uint64_t width = 0;
        uint64_t height = 0;
    };

    // The largest frame an AV1 sequence header allows, its fields read past
    // the timing and operating point information before them.
    bool LargestFrame(Reader& header, FrameSize& largest)
    {
        header.Bits(3); // profile
        header.Bits(1); // still picture
        if (header.Bits(1) == 1) { // reduced still picture header
            header.Bits(5);
        } else {
            bool decoderModel = false;
            uint64_t delayBits = 0;
            if (header.Bits(1) == 1) { // timing information
                header.Bits(64);
                if (header.Bits(1) == 1)
                    header.Uvlc();
                decoderModel = header.Bits(1) == 1;
                if (decoderModel) {
                    delayBits = header.Bits(5) + 1;
                    header.Bits(32 + 5 + 5);
                }
            }
            const bool displayDelay = header.Bits(1) == 1;
            const uint64_t points = header.Bits(5) + 1;
            for (uint64_t point = 0; point < points && !header.bad(); ++point) {
                header.Bits(12);
                if (header.Bits(5) > 7)
                    header.Bits(1);
                if (decoderModel && header.Bits(1) == 1)
                    header.Bits(size_t(2 * delayBits + 1));
                if (displayDelay && header.Bits(1) == 1)
                    header.Bits(4);
            }
        }
        const size_t widthBits = size_t(header.Bits(4) + 1), heightBits = size_t(header.Bits(4) + 1);
        largest.width = header.Bits(widthBits) + 1;
        largest.height = header.Bits(heightBits) + 1;
        return !header.bad();
    }

    // The sequence header among AV1 units from byte at: each a header byte
    // (its type, an extension byte, a size), the size as LEB128, then its
    // payload.
    bool LargestFrameInUnits(const std::vector<uint8_t>& data, size_t at, FrameSize& largest)
    {
        constexpr uint32_t kSequenceHeader = 1;
        while (at < data.size()) {
            const uint8_t header = data[at++];
            if (header & 0x4)
                ++at;
            uint64_t size = data.size() - std::min(at, data.size());
            if (header & 0x2) {
                size = 0;
                for (int shift = 0; shift < 56; shift += 7) {
                    if (at >= data.size())
                        return false;
                    const uint8_t byte = data[at++];
                    size |= uint64_t(byte & 0x7F) << shift;
                    if (!(byte & 0x80))
                        break;
                }
            }
            if (at > data.size() || size > data.size() - at)
                return false;
            if (((header >> 3) & 0xF) == kSequenceHeader) {
                Reader payload(std::vector<uint8_t>(data.begin() + std::ptrdiff_t(at), data.end()));
                return LargestFrame(payload, largest);
            }
            at += size_t(size);
        }
        return false;
    }

    // Where the primary picture's data starts and how long it is, from the
    // item locations: its first extent, if it lies in the file itself.
    bool PrimaryData(
        const FileBytes& file, const Box& locations, uint64_t primary, uint64_t& at, uint64_t& length)
    {
        Reader list(Contents(file, locations));
        const uint64_t version = list.Bytes(1);
        list.Bytes(3);
        const size_t offsetBytes = size_t(list.Bits(4)), lengthBytes = size_t(list.Bits(4)),
                     baseBytes = size_t(list.Bits(4)), indexBytes = size_t(list.Bits(4));
        const bool methods = version == 1 || version == 2;
        const uint64_t items = list.Bytes(version < 2 ? 2 : 4);
        for (uint64_t item = 0; item < items && !list.bad(); ++item) {
            const uint64_t id = list.Bytes(version < 2 ? 2 : 4);
            const uint64_t method = methods ? list.Bytes(2) & 0xF : 0;
            list.Bytes(2); // data reference
            const uint64_t base = list.Bytes(baseBytes);
            const uint64_t extents = list.Bytes(2);
            for (uint64_t extent = 0; extent < extents && !list.bad(); ++extent) {
                if (methods)
                    list.Bytes(indexBytes);
                const uint64_t offset = list.Bytes(offsetBytes), size = list.Bytes(lengthBytes);
                if (id == primary && extent == 0) {
                    at = base + offset;
                    length = size == 0 ? file.HeldFrom(at) : size;
                    return method == 0 && !list.bad();
                }
            }
        }
        return false;
    }
} // namespace

void RequireAvifSizeAsCoded(const FileBytes& file, const std::string& path)
{
    const std::vector<Box> first = Boxes(file, 0, file.size(), 1);
    if (first.empty() || first[0].type != Id("ftyp"))
        return;
    // The major brand, the minor version, then the compatible brands.
    Reader brands(Contents(file, first[0]));
    bool avif = false;
    for (size_t place = 0; !brands.bad(); ++place)
        if (const uint64_t brand = brands.Bytes(4); place != 1 && brand == Id("avif") && !brands.bad())
            avif = true;
    if (!avif)
        return;
    const std::vector<Box> top = Boxes(file, 0, file.size());
    const Box* meta = Find(top, "meta");
    if (!meta)
        return;
    const std::vector<Box> inMeta = Boxes(file, meta->data + 4, meta->end);
    const Box *primaryItem = Find(inMeta, "pitm"), *properties = Find(inMeta, "iprp"),
              *locations = Find(inMeta, "iloc");
    if (!primaryItem || !properties || !locations)
        return;
    Reader item(Contents(file, *primaryItem));
    const uint64_t itemVersion = item.Bytes(1);
    item.Bytes(3);
    const uint64_t primary = item.Bytes(itemVersion == 0 ? 2 : 4);
    // The primary picture's properties, by their places (from 1) in the
    // property container.
    const std::vector<Box> inProperties = Boxes(file, properties->data, properties->end);
    const Box* container = Find(inProperties, "ipco");
    if (!container || item.bad())
        return;
    const std::vector<Box> all = Boxes(file, container->data, container->end);
    const Box *size = nullptr, *coding = nullptr;
    for (const Box& box : inProperties) {
        if (box.type != Id("ipma"))
            continue;
        Reader links(Contents(file, box));
        const uint64_t version = links.Bytes(1), flags = links.Bytes(3), entries = links.Bytes(4);
        for (uint64_t entry = 0; entry < entries && !links.bad(); ++entry) {
            const uint64_t id = links.Bytes(version < 1 ? 2 : 4), count = links.Bytes(1);
            for (uint64_t link = 0; link < count && !links.bad(); ++link) {
                const uint64_t place = flags & 1 ? links.Bytes(2) & 0x7FFF : links.Bytes(1) & 0x7F;
                if (id != primary || place == 0 || place > all.size())
                    continue;
                const Box& property = all[size_t(place - 1)];
                if (property.type == Id("ispe"))
                    size = &property;
                else if (property.type == Id("av1C"))
                    coding = &property;
            }
        }
    }
    if (!size || !coding)
        return; // a grid of tiles, or not coded in AV1
    Reader claimed(Contents(file, *size));
    claimed.Bytes(4);
    const uint64_t width = claimed.Bytes(4), height = claimed.Bytes(4);
    // The sequence header is among the configuration's units after its 4
    // bytes, or leads the picture's data.
    FrameSize largest;
    uint64_t at = 0, length = 0;
    if (claimed.bad()
        || (!LargestFrameInUnits(Contents(file, *coding), 4, largest)
            && !(PrimaryData(file, *locations, primary, at, length)
                && LargestFrameInUnits(Bytes(file, at, length), 0, largest))))
        return;
    if (width > largest.width || height > largest.height)
        Malformed(path,
            "its AVIF header gives " + SizeText(width, height) + " pixels, more than the "
                + SizeText(largest.width, largest.height)
                + " its AV1 data is coded at: the header is damaged");
}

} // namespace ornavel::cli
