#include "PngTiffClaims.h"

#include "ImageDataClaims.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ornavel::cli {

namespace {
    constexpr uint8_t kPngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

    // A PNG from byte at to end: the signature, then chunks of a 4-byte
    // length, a type, the data and a checksum. IHDR comes first (width,
    // height, bits a sample, colour type); the IDAT chunks hold the rows,
    // deflated together.
    void CheckPngAt(const FileBytes& file, uint64_t at, uint64_t end, const std::string& path)
    {
        uint8_t header[8 + 8 + 13];
        if (end < at || end - at < sizeof header || !file.Read(at, header, sizeof header)
            || std::memcmp(header, kPngSignature, 8) != 0 || Big32(header + 12) != Id("IHDR"))
            return;
        const uint64_t width = Big32(header + 16), height = Big32(header + 20);
        const uint32_t depth = header[24], colour = header[25];
        constexpr uint32_t kChannels[7] = { 1, 0, 3, 1, 2, 0, 4 }; // by colour type; 0: none such
        if (width == 0 || height == 0 || colour > 6 || kChannels[colour] == 0)
            return;
        // Chunks are counted up to a bound, past which the file is taken
        // to hold whatever it claims.
        constexpr size_t kMostChunks = 1 << 20;
        uint64_t held = 0, chunk = at + 8;
        for (size_t count = 0; chunk + 8 <= end; ++count) {
            uint8_t head[8];
            if (count == kMostChunks)
                return;
            if (!file.Read(chunk, head, sizeof head))
                break;
            const uint64_t length = Big32(head), data = chunk + 8;
            if (Big32(head + 4) == Id("IDAT"))
                held += std::min(length, end - data);
            else if (Big32(head + 4) == Id("IEND"))
                break;
            chunk = data + length + 4;
        }
        const double rowBytes = std::ceil(double(width) * depth * kChannels[colour] / 8.0);
        RequireHeldData(path,
            { "PNG", width, height, at, std::ceil(double(height) * rowBytes / kDeflateBestRatio),
                Stored::Packed },
            held, "in its image data");
    }

    // A number of bytes bytes (1 to 8) in the file's byte order.
    uint64_t Number(const uint8_t* p, size_t bytes, bool bigEndian)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = value << 8 | p[bigEndian ? i : bytes - 1 - i];
        return value;
    }

    // A TIFF directory's fields: a count, then entries of a tag, a type, a
    // count and the values, in place when they fit, else at an offset.
    class TiffFields {
    public:
        TiffFields(const FileBytes& file, bool bigEndian, bool large, uint64_t at)
            : file_(file)
            , bigEndian_(bigEndian)
            , large_(large)
        {
            uint8_t count[8];
            const size_t countBytes = large ? 8 : 2;
            if (!file.Read(at, count, countBytes))
                return;
            const uint64_t entries = Number(count, countBytes, bigEndian);
            constexpr uint64_t kMostEntries = 4096;
            if (entries > kMostEntries)
                return;
            start_ = at + countBytes;
            table_.resize(size_t(entries * EntryBytes()));
            if (!file.Read(start_, table_.data(), table_.size()))
                table_.clear();
        }

        // The field's values; empty when it is missing, of a type that is
        // no whole number, or cannot be read.
        std::vector<uint64_t> Values(uint16_t tag) const
        {
            for (size_t entry = 0; entry + EntryBytes() <= table_.size(); entry += EntryBytes()) {
                const uint8_t* p = &table_[entry];
                if (Number(p, 2, bigEndian_) != tag)
                    continue;
                const uint64_t type = Number(p + 2, 2, bigEndian_);
                const size_t size = type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
                const uint64_t count = Number(p + 4, large_ ? 8 : 4, bigEndian_);
                const size_t valueBytes = large_ ? 8 : 4;
                const uint64_t place = start_ + entry + (large_ ? 12 : 8);
                if (size == 0 || count == 0 || count > file_.size() / size)
                    return {};
                const uint64_t at = count * size <= valueBytes
                    ? place
                    : Number(p + (large_ ? 12 : 8), valueBytes, bigEndian_);
                std::vector<uint8_t> bytes(size_t(count * size));
                if (!file_.Read(at, bytes.data(), bytes.size()))
                    return {};
                std::vector<uint64_t> values;
                for (size_t i = 0; i < bytes.size(); i += size)
                    values.push_back(Number(&bytes[i], size, bigEndian_));
                return values;
            }
            return {};
        }

        // Its one value, or fallback when it is missing.
        uint64_t Value(uint16_t tag, uint64_t fallback) const
        {
            const std::vector<uint64_t> values = Values(tag);
            return values.empty() ? fallback : values[0];
        }

    private:
        size_t EntryBytes() const { return large_ ? 20 : 12; }

        const FileBytes& file_;
        bool bigEndian_;
        bool large_;
        uint64_t start_ = 0;
        std::vector<uint8_t> table_;
    };
} // namespace

void CheckPng(const FileBytes& file, const std::string& path) { CheckPngAt(file, 0, file.size(), path); }

void CheckIco(const FileBytes& file, const std::string& path)
{
    // After 6 bytes (0, the type, the count), 16 bytes a picture: its
    // offset at 12 (the ICO reader reads on from there, whatever size the
    // entry gives).
    uint8_t header[6];
    if (!file.Read(0, header, sizeof header))
        return;
    const uint32_t pictures = Little16(header + 4);
    for (uint32_t picture = 0; picture < pictures; ++picture) {
        uint8_t entry[16];
        if (!file.Read(sizeof header + 16 * uint64_t(picture), entry, sizeof entry))
            return;
        const uint64_t at = Little32(entry + 12);
        CheckPngAt(file, at, file.size(), path);
    }
}

void CheckTiff(const FileBytes& file, const std::string& path)
{
    uint8_t header[16];
    if (!file.Read(0, header, 8))
        return;
    const bool bigEndian = header[0] == 'M';
    const uint64_t version = Number(header + 2, 2, bigEndian);
    const bool large = version == 43;
    if ((version != 42 && !large) || (large && !file.Read(0, header, sizeof header)))
        return;
    const TiffFields fields(
        file, bigEndian, large, large ? Number(header + 8, 8, bigEndian) : Number(header + 4, 4, bigEndian));
    enum : uint16_t {
        kWidth = 256,
        kHeight = 257,
        kBits = 258,
        kCompression = 259,
        kPhotometric = 262,
        kStripOffsets = 273,
        kSamples = 277,
        kStripBytes = 279,
        kPlanar = 284,
        kTileOffsets = 324,
        kTileBytes = 325,
    };
    constexpr uint64_t kYCbCr = 6, kSeparatePlanes = 2;
    const uint64_t width = fields.Value(kWidth, 0), height = fields.Value(kHeight, 0),
                   samples = fields.Value(kSamples, 1), compression = fields.Value(kCompression, 1);
    if (width == 0 || height == 0 || samples == 0 || fields.Value(kPhotometric, 0) == kYCbCr)
        return; // YCbCr is stored subsampled
    // Bits a pixel: every sample's, or the one given for all of them.
    const std::vector<uint64_t> bits = fields.Values(kBits);
    double pixelBits = bits.empty() ? double(samples) : 0.0;
    for (const uint64_t sampleBits : bits)
        pixelBits += double(sampleBits);
    if (bits.size() == 1)
        pixelBits *= double(samples);
    const double raw = fields.Value(kPlanar, 1) == kSeparatePlanes
        ? double(height) * std::ceil(double(width) * pixelBits / double(samples) / 8.0) * double(samples)
        : double(height) * std::ceil(double(width) * pixelBits / 8.0);
    // An LZW code of at least 9 bits stands for at most 4096 bytes.
    constexpr uint64_t kNone = 1, kLzw = 5, kDeflate = 8, kOldDeflate = 32946, kPackBits = 32773;
    DataClaim claim { "TIFF", width, height, 0, raw, Stored::Packed };
    if (compression == kNone)
        claim.stored = Stored::AsItIs;
    else if (compression == kPackBits)
        claim.least = LeastPacked(raw, 128, 2);
    else if (compression == kLzw)
        claim.least = std::ceil(raw * 9.0 / 8.0 / 4096.0);
    else if (compression == kDeflate || compression == kOldDeflate)
        claim.least = std::ceil(raw / kDeflateBestRatio);
    else
        return;
    const bool tiled = !fields.Values(kTileOffsets).empty();
    const std::vector<uint64_t> offsets = fields.Values(tiled ? kTileOffsets : kStripOffsets),
                                sizes = fields.Values(tiled ? kTileBytes : kStripBytes);
    if (offsets.empty() || offsets.size() != sizes.size())
        return; // the reader works out what is missing, or refuses it
    uint64_t held = 0;
    for (size_t piece = 0; piece < offsets.size(); ++piece)
        held += std::min(sizes[piece], file.HeldFrom(offsets[piece]));
    RequireHeldData(path, claim, held, tiled ? "in its tiles" : "in its strips");
}

} // namespace ornavel::cli
