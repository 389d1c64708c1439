#include "ImageDataClaims.h"

#include "PngTiffClaims.h"
#include "TextHeaderClaims.h"
#include "TextHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ornavel::cli {

void RequireHeldData(const std::string& path, const DataClaim& claim, uint64_t held, const std::string& where)
{
    if (double(held) >= claim.least)
        return;
    const char* what = claim.stored == Stored::AsItIs ? " bytes of data"
        : claim.stored == Stored::Packed              ? " bytes of packed data"
                                                      : " bytes of text";
    Malformed(path,
        std::string("it is cut short: its ") + claim.format + " header gives "
            + SizeText(claim.width, claim.height) + " pixels, "
            + (claim.stored == Stored::AsItIs ? "" : "at least ") + CountText(claim.least) + what
            + ", and the file holds " + std::to_string(held) + " " + where);
}

void RequireData(const FileBytes& file, const std::string& path, const DataClaim& claim)
{
    RequireHeldData(path, claim, file.HeldFrom(claim.start), "after its headers");
}

double LeastPacked(double count, double longestRun, double runBytes)
{
    return std::ceil(count / longestRun) * runBytes;
}

namespace {
    // ---- BMP --------------------------------------------------------------

    // Rows stored as they are, each padded to four bytes (the last one's
    // padding may be left out). A run-length BMP can end its picture in two
    // bytes, so no bound holds for it.
    void CheckBmp(const FileBytes& file, const std::string& path)
    {
        uint8_t header[34];
        if (!file.Read(0, header, 26))
            return;
        const uint32_t start = Little32(header + 10), infoSize = Little32(header + 14);
        uint64_t width = 0, height = 0, bits = 0;
        if (infoSize == 12) { // the oldest header: 16-bit sizes, never packed
            width = Little16(header + 18);
            height = Little16(header + 20);
            bits = Little16(header + 24);
        } else if (infoSize >= 40 && file.Read(0, header, sizeof header)) {
            // Bit fields are masks of pixels stored as they are; in the
            // 64-byte OS/2 header, 3 means Huffman coding.
            constexpr uint32_t kAsItIs = 0, kBitFields = 3, kAlphaBitFields = 6, kOs2Header = 64;
            const uint32_t compression = Little32(header + 30);
            const auto signedWidth = int32_t(Little32(header + 18)),
                       signedHeight = int32_t(Little32(header + 22));
            const bool asItIs = compression == kAsItIs
                || (infoSize != kOs2Header && (compression == kBitFields || compression == kAlphaBitFields));
            if (signedWidth <= 0 || !asItIs)
                return;
            width = uint64_t(signedWidth);
            height = uint64_t(std::abs(int64_t(signedHeight))); // negative: top row first
            bits = Little16(header + 28);
        }
        if (width == 0 || height == 0 || bits == 0)
            return;
        const double rowBytes = std::ceil(double(width) * double(bits) / 8.0);
        const double stride = std::ceil(double(width) * double(bits) / 32.0) * 4.0;
        RequireData(file, path,
            { "BMP", width, height, start, double(height - 1) * stride + rowBytes, Stored::AsItIs });
    }

    // ---- Targa ------------------------------------------------------------

    // After the 18-byte header, the image's name and its colour map; then
    // the pixels as they are or in packets of at most 128 pixels, each a
    // byte of count and, at best, one pixel repeated.
    void CheckTga(const FileBytes& file, const std::string& path)
    {
        uint8_t header[18];
        if (!file.Read(0, header, sizeof header))
            return;
        const uint32_t type = header[2];
        const bool packed = type >= 9 && type <= 11;
        if ((type < 1 || type > 3) && !packed)
            return; // no pixels, or a form the reader does not know
        const uint64_t width = Little16(header + 12), height = Little16(header + 14);
        const uint64_t pixelBytes = (header[16] + 7u) / 8u;
        if (width == 0 || height == 0 || pixelBytes == 0)
            return;
        const uint64_t colourMap
            = header[1] == 1 ? uint64_t(Little16(header + 5)) * ((header[7] + 7u) / 8u) : 0;
        const double pixels = double(width) * double(height);
        RequireData(file, path,
            { "Targa", width, height, sizeof header + header[0] + colourMap,
                packed ? LeastPacked(pixels, 128, 1.0 + double(pixelBytes)) : pixels * double(pixelBytes),
                packed ? Stored::Packed : Stored::AsItIs });
    }

    // ---- PSD and PSB ------------------------------------------------------

    // After the 26-byte header, three sections of a length and data (the
    // colour mode's, the image resources and the layers; the layers' length
    // is 8 bytes in a large document), then the merged picture: a 2-byte
    // compression, then the planes' rows as they are, packed in runs (a
    // table of each row's length, then PackBits, whose best is two bytes for
    // 128) or deflated.
    void CheckPsd(const FileBytes& file, const std::string& path)
    {
        uint8_t header[26];
        if (!file.Read(0, header, sizeof header))
            return;
        const uint32_t version = Big16(header + 4);
        const uint64_t channels = Big16(header + 12), height = Big32(header + 14), width = Big32(header + 18),
                       depth = Big16(header + 22);
        if (version != 1 && version != 2)
            return; // a picture of no pixels still has its table of row lengths
        uint64_t at = sizeof header;
        for (int section = 0; section < 3; ++section) {
            uint8_t length[8] = {};
            const size_t lengthBytes = section == 2 && version == 2 ? 8 : 4;
            if (!file.Read(at, length, lengthBytes))
                at = file.size();
            const uint64_t size
                = lengthBytes == 8 ? uint64_t(Big32(length)) << 32 | Big32(length + 4) : Big32(length);
            at = std::min(at + lengthBytes + std::min(size, file.size()), file.size());
        }
        uint8_t compression[2] = { 0xFF, 0xFF };
        const bool known = file.Read(at, compression, sizeof compression);
        const double rows = double(channels) * double(height);
        const double rowBytes = std::ceil(double(width) * double(depth) / 8.0);
        DataClaim claim { version == 2 ? "PSB" : "PSD", width, height, at + 2, rows * rowBytes,
            Stored::AsItIs };
        switch (known ? Big16(compression) : 2) { // cut short before it: the least any form takes
        case 0:
            break;
        case 1:
            claim.least = rows * ((version == 2 ? 4.0 : 2.0) + LeastPacked(rowBytes, 128, 2));
            claim.stored = Stored::Packed;
            break;
        case 2:
        case 3:
            claim.least = std::ceil(rows * rowBytes / kDeflateBestRatio);
            claim.stored = Stored::Packed;
            break;
        default:
            return;
        }
        RequireData(file, path, claim);
    }

    // ---- SGI --------------------------------------------------------------

    // After the 512-byte header, the rows of each channel as they are, or
    // two tables (each row's offset, then its length, 4 bytes each) and the
    // packed rows those give, which may share data: each must lie in the
    // file and hold at least a count and a value for every 127 samples.
    void CheckSgi(const FileBytes& file, const std::string& path)
    {
        uint8_t header[12];
        if (!file.Read(0, header, sizeof header))
            return;
        const uint32_t storage = header[2], sampleBytes = header[3], dimensions = Big16(header + 4);
        const uint64_t width = Big16(header + 6), height = dimensions >= 2 ? Big16(header + 8) : 1,
                       channels = dimensions >= 3 ? Big16(header + 10) : 1;
        // A picture of no pixels still has its tables, which the reader
        // allocates as the header gives them.
        if ((sampleBytes != 1 && sampleBytes != 2) || storage > 1)
            return;
        constexpr uint64_t kHeader = 512;
        const uint64_t rows = height * channels;
        if (storage == 0)
            return RequireData(file, path,
                { "SGI", width, height, kHeader, double(rows * width * sampleBytes), Stored::AsItIs });
        RequireData(file, path, { "SGI", width, height, kHeader, double(rows * 8), Stored::Packed });
        std::vector<uint8_t> tables(size_t(rows * 8));
        if (!file.Read(kHeader, tables.data(), tables.size()))
            return;
        const double leastRow = LeastPacked(double(width), 127, 2.0 * sampleBytes);
        for (uint64_t row = 0; row < rows; ++row) {
            const uint64_t offset = Big32(&tables[size_t(row * 4)]),
                           length = Big32(&tables[size_t((rows + row) * 4)]);
            const std::string which = "its SGI row " + std::to_string(row % height) + " of channel "
                + std::to_string(row / height);
            if (double(length) < leastRow)
                Malformed(path,
                    which + " holds " + std::to_string(length) + " bytes of packed data, too few for its "
                        + std::to_string(width) + " pixels (at least " + CountText(leastRow)
                        + "): the file is damaged");
            if (offset + length > file.size())
                Malformed(path,
                    "it is cut short: " + which + " (" + std::to_string(length) + " bytes at byte "
                        + std::to_string(offset) + ") runs past the end of the file");
        }
    }

    // ---- Cineon -----------------------------------------------------------

    // The offset of the picture's data, the length of the user data, and up
    // to 8 channels each with its bits a sample and its size. However their
    // samples are packed into words, they take at least their bits.
    void CheckCineon(const FileBytes& file, bool bigEndian, const std::string& path)
    {
        uint8_t header[196 + 8 * 28];
        if (!file.Read(0, header, sizeof header))
            return;
        const auto number = [&](size_t at) { return bigEndian ? Big32(header + at) : Little32(header + at); };
        // The reader allocates the user data its header gives (at 16) as
        // soon as it is opened.
        if (const uint32_t userBytes = number(16); userBytes > file.size())
            Malformed(path,
                "its Cineon header gives " + std::to_string(userBytes)
                    + " bytes of user data, more than the file holds (" + std::to_string(file.size())
                    + " bytes in all): the header is damaged");
        const uint32_t channels = std::min<uint32_t>(header[193], 8);
        double bits = 0;
        for (uint32_t channel = 0; channel < channels; ++channel) {
            const size_t at = 196 + 28 * channel;
            bits += double(header[at + 2]) * double(number(at + 4)) * double(number(at + 8));
        }
        if (channels == 0 || bits == 0)
            return;
        RequireData(file, path,
            { "Cineon", number(196 + 4), number(196 + 8), number(4), std::ceil(bits / 8.0), Stored::AsItIs });
    }

    // ---- Softimage PIC ----------------------------------------------------

    // The bytes of a file from an offset on, read a block at a time.
    class ByteStream {
    public:
        ByteStream(const FileBytes& file, uint64_t at)
            : file_(file)
            , at_(at)
        {
        }
        // False when the file ends first.
        bool Skip(uint64_t count)
        {
            if (count > file_.HeldFrom(at_))
                return false;
            at_ += count;
            return true;
        }
        bool Next(uint8_t& byte)
        {
            if (at_ < blockStart_ || at_ - blockStart_ >= block_.size()) {
                constexpr uint64_t kBlock = 1 << 16;
                block_.resize(size_t(std::min(kBlock, file_.HeldFrom(at_))));
                blockStart_ = at_;
                if (block_.empty() || !file_.Read(at_, block_.data(), block_.size()))
                    return false;
            }
            byte = block_[size_t(at_ - blockStart_)];
            ++at_;
            return true;
        }

    private:
        const FileBytes& file_;
        uint64_t at_;
        uint64_t blockStart_ = 0;
        std::vector<uint8_t> block_;
    };

    struct PicPacket {
        uint32_t form; // 0 as it is, 1 pure runs, 2 mixed runs
        uint64_t values; // bytes a pixel
    };

    // Walks a row of mixed runs of width pixels: a byte c < 128 before c + 1
    // pixels, 128 before a 2-byte count and one pixel, c > 128 before one
    // pixel repeated c - 127 times; a run past the row's end ends the row.
    bool WalkMixedRow(ByteStream& data, uint64_t width, uint64_t values)
    {
        for (uint64_t left = width; left > 0;) {
            uint8_t code = 0, high = 0, low = 0;
            if (!data.Next(code))
                return false;
            uint64_t run = code < 128 ? code + 1u : code - 127u;
            if (code == 128) {
                if (!data.Next(high) || !data.Next(low))
                    return false;
                run = uint64_t(high) << 8 | low;
            }
            if (!data.Skip(code < 128 ? run * values : values))
                return false;
            left -= std::min(run, left);
        }
        return true;
    }

    // After the 104-byte header, packets of 4 bytes (chained, bits, form,
    // channels), then each row in each packet's form: as it is, in pure
    // runs, or in mixed runs (whose best is 3 bytes and a pixel for 65535).
    // The reader reads every row whatever the picture's fields, and ends the
    // process where the data ends first and on any pure runs; so those are
    // refused, and packed rows walked to their end.
    void CheckSoftimage(const FileBytes& file, const std::string& path)
    {
        uint8_t header[104];
        if (!file.Read(0, header, sizeof header))
            return;
        const uint64_t width = Big16(header + 92), height = Big16(header + 94);
        const double pixels = double(height) * double(width);
        std::vector<PicPacket> packets;
        uint64_t at = sizeof header;
        constexpr size_t kMostPackets = 8;
        for (bool chained = true; chained; at += 4) {
            uint8_t packet[4];
            const std::string which = "its Softimage PIC packet " + std::to_string(packets.size() + 1);
            if (packets.size() == kMostPackets)
                Malformed(
                    path, "it chains more than " + std::to_string(kMostPackets) + " Softimage PIC packets");
            if (!file.Read(at, packet, sizeof packet))
                Malformed(path, "it is cut short in " + which);
            chained = packet[0] != 0;
            packets.push_back(
                { packet[2], uint64_t(std::popcount(packet[3] & 0xF0u)) * ((packet[1] + 7u) / 8u) });
            if (packet[2] == 1)
                Malformed(path,
                    which
                        + " is stored in pure runs, which the image library's reader cannot read (it ends "
                          "the process)");
            if (packet[2] > 2)
                Malformed(path,
                    which + " is stored in no known form (" + std::to_string(packet[2])
                        + "; 0 as it is, 2 in runs)");
        }
        double least = 0;
        bool packed = false;
        for (const PicPacket& packet : packets) {
            packed = packed || packet.form == 2;
            least += packet.form == 0 ? pixels * double(packet.values)
                                      : LeastPacked(pixels, 65535, 3.0 + double(packet.values));
        }
        const DataClaim claim { "Softimage PIC", width, height, at, least,
            packed ? Stored::Packed : Stored::AsItIs };
        RequireData(file, path, claim);
        if (!packed)
            return;
        ByteStream data(file, at);
        for (uint64_t row = 0; row < height; ++row)
            for (const PicPacket& packet : packets)
                if (packet.form == 0 ? !data.Skip(width * packet.values)
                                     : !WalkMixedRow(data, width, packet.values))
                    Malformed(path,
                        "it is cut short: its Softimage PIC data ends in row " + std::to_string(row + 1)
                            + " of " + std::to_string(height));
    }

    // ---- DDS --------------------------------------------------------------

    // The reader takes a file cut short for a whole one, filling what is
    // missing: the first picture's data, stored as it is or in blocks of
    // 4 x 4 pixels, must follow the 128 bytes of headers.
    void CheckDds(const FileBytes& file, const std::string& path)
    {
        uint8_t header[128];
        if (!file.Read(0, header, sizeof header))
            return; // the reader says it is cut short
        const uint64_t height = Little32(header + 12), width = Little32(header + 16);
        const uint32_t formatFlags = Little32(header + 80), bitsPerPixel = Little32(header + 88);
        const std::string fourCc(reinterpret_cast<const char*>(header + 84), 4);
        constexpr uint32_t kFourCc = 0x4, kUncompressed = 0x40 | 0x20000 | 0x2; // RGB, luminance, alpha
        uint64_t blockBytes = 0;
        if (formatFlags & kFourCc) {
            if (fourCc == "DXT1" || fourCc == "ATI1" || fourCc == "BC4U" || fourCc == "BC4S")
                blockBytes = 8;
            else if (fourCc == "DXT2" || fourCc == "DXT3" || fourCc == "DXT4" || fourCc == "DXT5"
                || fourCc == "ATI2" || fourCc == "BC5U" || fourCc == "BC5S")
                blockBytes = 16;
        }
        double needed = 0;
        if (blockBytes > 0)
            needed = double((width + 3) / 4) * double((height + 3) / 4) * double(blockBytes);
        else if (!(formatFlags & kFourCc) && (formatFlags & kUncompressed))
            needed = std::ceil(double(width) * bitsPerPixel / 8.0) * double(height);
        else
            return; // other formats are left to the reader
        RequireData(file, path, { "DDS", width, height, sizeof header, needed, Stored::AsItIs });
    }

    bool Starts(const uint8_t* magic, const char (&text)[5]) { return std::memcmp(magic, text, 4) == 0; }
} // namespace

void RequireClaimedData(const FileBytes& file, const std::string& path)
{
    uint8_t magic[4];
    if (!file.Read(0, magic, sizeof magic))
        return;
    const std::string extension = LowerExtension(path);
    // A Targa file has nothing to tell it by but its name, which is also
    // all the library goes by.
    constexpr uint32_t kCineon = 0x802A5FD7, kSoftimage = 0x5380F634, kSgi = 474;
    const auto isSpace = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (extension == ".tga" || extension == ".tpic")
        CheckTga(file, path);
    else if (magic[0] == 'B' && magic[1] == 'M')
        CheckBmp(file, path);
    else if (magic[0] == 'P' && std::strchr("123456Ff", magic[1]) && magic[1] != 0 && isSpace(magic[2]))
        CheckPnm(file, char(magic[1]), path);
    else if (Starts(magic, "8BPS"))
        CheckPsd(file, path);
    else if (Big16(magic) == kSgi)
        CheckSgi(file, path);
    else if (Starts(magic, "SIMP"))
        CheckFits(file, path);
    else if (magic[0] == '#' && magic[1] == '?')
        CheckRadiance(file, path);
    else if (Big32(magic) == kCineon || Little32(magic) == kCineon)
        CheckCineon(file, Big32(magic) == kCineon, path);
    else if (Big32(magic) == kSoftimage)
        CheckSoftimage(file, path);
    else if (Starts(magic, "DDS "))
        CheckDds(file, path);
    else if (Starts(magic, "\x89PNG"))
        CheckPng(file, path);
    else if (Starts(magic, "II*\0") || Starts(magic, "MM\0*") || Starts(magic, "II+\0")
        || Starts(magic, "MM\0+"))
        CheckTiff(file, path);
    else if (Starts(magic, "\0\0\1\0") || Starts(magic, "\0\0\2\0"))
        CheckIco(file, path);
}

} // namespace ornavel::cli
