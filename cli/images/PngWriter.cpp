#include "PngWriter.h"

#include "CliError.h"
#include "PendingFileProxy.h"
#include "WorldConversion.h"
#include "minihost/ThreadPool.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace ornavel::cli {

namespace {
    // Deflate's window starts empty at each band, which costs a little
    // compression at its start: bands far longer than the 32 KiB window keep
    // that small, and a few bands per thread even out the threads' work.
    constexpr size_t kMinBandBytes = size_t(256) << 10;
    constexpr int64_t kBandsPerThread = 2;
    // Bytes of compressed data per IDAT chunk at most (PNG allows 2^31 - 1).
    constexpr size_t kMaxChunkBytes = size_t(1) << 30;

    // Every core; kept for the program's life, so a sequence starts no
    // threads. Its own pool: the conversions run theirs, one batch at a time.
    minihost::ThreadPool& CompressionPool()
    {
        static minihost::ThreadPool pool(0);
        return pool;
    }

    // Rows firstRow .. firstRow + rows - 1 as one piece of the zlib stream: a
    // raw deflate stream that ends on a byte boundary (the last band's ends
    // the whole stream), and the Adler-32 sum of the uncompressed bytes.
    struct Band {
        int32_t firstRow = 0;
        int32_t rows = 0;
        std::vector<uint8_t> deflated;
        uLong adler = 0;
        size_t rawBytes = 0;
        bool failed = false;
    };

    // Each row as PNG stores it: the filter type (0, none) and the row's
    // samples, 16-bit ones big-endian.
    void RawRows(
        const minihost::HostWorld& world, const Band& band, FileImage& row, std::vector<uint8_t>& raw)
    {
        std::visit(
            [&](const auto& samples) {
                const size_t rowBytes = samples.size() * sizeof(samples[0]);
                raw.resize((rowBytes + 1) * size_t(band.rows));
                uint8_t* out = raw.data();
                for (int32_t y = 0; y < band.rows; ++y) {
                    WorldToFile(world, band.firstRow + y, 1, row);
                    *out++ = 0;
                    using Sample = std::decay_t<decltype(samples[0])>;
                    if constexpr (std::is_same_v<Sample, uint8_t>) {
                        std::memcpy(out, samples.data(), rowBytes);
                    } else if constexpr (std::is_same_v<Sample, uint16_t>) {
                        for (size_t i = 0; i < samples.size(); ++i) {
                            out[2 * i] = uint8_t(samples[i] >> 8);
                            out[2 * i + 1] = uint8_t(samples[i]);
                        }
                    }
                    out += rowBytes;
                }
            },
            row.samples);
    }

    // Deflates raw into band at zlib's default level, in pieces zlib's
    // 32-bit counts can take.
    void Deflate(const std::vector<uint8_t>& raw, bool last, Band& band)
    {
        z_stream stream {};
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
            != Z_OK) {
            band.failed = true;
            return;
        }
        constexpr size_t kPiece = size_t(1) << 30;
        band.deflated.resize(deflateBound(&stream, uLong(std::min(raw.size(), kPiece))) + 64);
        int result = Z_OK;
        for (size_t consumed = 0;;) {
            const size_t piece = std::min(raw.size() - consumed, kPiece);
            stream.next_in = const_cast<Bytef*>(raw.data() + consumed);
            stream.avail_in = uInt(piece);
            consumed += piece;
            const bool final = consumed == raw.size();
            const int flush = !final ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            // Until the piece is taken and, at the end, all of it is out.
            do {
                if (stream.total_out == band.deflated.size())
                    band.deflated.resize(band.deflated.size() * 2);
                stream.next_out = band.deflated.data() + stream.total_out;
                stream.avail_out = uInt(std::min(band.deflated.size() - stream.total_out, kPiece));
                result = deflate(&stream, flush);
            } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0 || flush == Z_FINISH));
            if (final || (result != Z_OK && result != Z_BUF_ERROR))
                break;
        }
        band.failed = last ? result != Z_STREAM_END
                           : stream.avail_in != 0 || (result != Z_OK && result != Z_BUF_ERROR);
        band.deflated.resize(stream.total_out);
        deflateEnd(&stream);
        band.adler = adler32_z(adler32_z(0, nullptr, 0), raw.data(), raw.size());
        band.rawBytes = raw.size();
    }

    void PutWord(uint8_t* out, uint32_t value)
    {
        out[0] = uint8_t(value >> 24);
        out[1] = uint8_t(value >> 16);
        out[2] = uint8_t(value >> 8);
        out[3] = uint8_t(value);
    }

    // One chunk whose data are the pieces one after the other, with its
    // length and checksum.
    void PutChunk(std::string& out, const char* type, std::initializer_list<std::span<const uint8_t>> pieces)
    {
        size_t length = 0;
        for (std::span<const uint8_t> piece : pieces)
            length += piece.size();
        uint8_t head[8];
        PutWord(head, uint32_t(length));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32_z(crc32_z(0, nullptr, 0), head + 4, 4);
        out.append(reinterpret_cast<const char*>(head), sizeof head);
        for (std::span<const uint8_t> piece : pieces) {
            if (piece.empty())
                continue; // zlib takes a null buffer as asking for the initial value
            crc = crc32_z(crc, piece.data(), piece.size());
            out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        }
        uint8_t tail[4];
        PutWord(tail, uint32_t(crc));
        out.append(reinterpret_cast<const char*>(tail), sizeof tail);
    }

    void PutHalf(uint8_t*& out, uint16_t value)
    {
        *out++ = uint8_t(value >> 8);
        *out++ = uint8_t(value);
    }

    // The colour chunks, which go before the image data: cICP names the
    // primaries and transfer of the full-range RGB samples (no matrix), mDCV
    // and cLLi carry the HDR10 metadata in its own units (light levels in
    // 0.0001 cd/m2).
    void PutColourChunks(std::string& out, const ImageColour& colour)
    {
        if (!colour.tagged())
            return;
        const uint8_t cicp[4] = { colour.primaries, colour.transfer, 0, 1 };
        PutChunk(out, "cICP", { cicp });
        if (const std::optional<MasteringDisplay>& display = colour.hdr.mastering) {
            uint8_t mdcv[24];
            uint8_t* at = mdcv;
            for (const Chromaticity& point :
                { display->red, display->green, display->blue, display->white }) {
                PutHalf(at, point.x);
                PutHalf(at, point.y);
            }
            PutWord(mdcv + 16, display->maxLuminance);
            PutWord(mdcv + 20, display->minLuminance);
            PutChunk(out, "mDCV", { mdcv });
        }
        if (const std::optional<ContentLight>& light = colour.hdr.light) {
            // 2^32 / 10000 cd/m2 at most; the SEI message holds 16 bits.
            uint8_t clli[8];
            PutWord(clli, std::min<uint32_t>(light->maxCll, 429496) * 10000);
            PutWord(clli + 4, std::min<uint32_t>(light->maxFall, 429496) * 10000);
            PutChunk(out, "cLLi", { clli });
        }
    }
} // namespace

bool IsPngName(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".png";
}

std::string EncodePng(const minihost::HostWorld& world, const ImageColour& colour)
{
    const Depth fileDepth = world.depth() == Depth::Bits8 ? Depth::Bits8 : Depth::Bits16;
    const size_t rowBytes = size_t(world.width()) * 4 * (fileDepth == Depth::Bits8 ? 1 : 2) + 1;

    minihost::ThreadPool& pool = CompressionPool();
    const int64_t height = world.height();
    const int64_t byCount = (height + pool.size() * kBandsPerThread - 1) / (pool.size() * kBandsPerThread);
    const int64_t bySize = int64_t((kMinBandBytes + rowBytes - 1) / rowBytes);
    const int32_t bandRows = int32_t(std::clamp<int64_t>(std::max(byCount, bySize), 1, height));
    std::vector<Band> bands(size_t((height + bandRows - 1) / bandRows));
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].firstRow = int32_t(int64_t(i) * bandRows);
        bands[i].rows = int32_t(std::min<int64_t>(bandRows, height - bands[i].firstRow));
    }
    auto compress = [&](int32_t index) noexcept {
        Band& band = bands[size_t(index)];
        try {
            FileImage row = MakeFileImage(world.width(), 1, fileDepth);
            std::vector<uint8_t> raw;
            RawRows(world, band, row, raw);
            Deflate(raw, size_t(index) + 1 == bands.size(), band);
        } catch (...) {
            band.failed = true;
        }
    };
    pool.Run(int32_t(bands.size()), compress);
    uLong adler = adler32_z(0, nullptr, 0);
    for (const Band& band : bands) {
        if (band.failed)
            throw std::bad_alloc();
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawBytes));
    }

    size_t deflatedBytes = 0;
    for (const Band& band : bands)
        deflatedBytes += band.deflated.size();
    std::string out;
    out.reserve(deflatedBytes + 256);
    out = "\x89PNG\r\n\x1a\n";
    uint8_t header[13] = {};
    PutWord(header, uint32_t(world.width()));
    PutWord(header + 4, uint32_t(world.height()));
    header[8] = fileDepth == Depth::Bits8 ? 8 : 16;
    header[9] = 6; // red, green, blue and alpha
    PutChunk(out, "IHDR", { header });
    PutColourChunks(out, colour);
    // The zlib stream: its header (deflate with a 32 KiB window, the default
    // level), the bands' deflate data, the checksum of all the rows.
    static constexpr uint8_t kZlibHeader[2] = { 0x78, 0x9c };
    uint8_t checksum[4];
    PutWord(checksum, uint32_t(adler));
    const std::span<const uint8_t> zlibHeader(kZlibHeader), sum(checksum);
    // Every band holds some bytes: a flush or the end of the stream writes
    // at least a block header.
    const std::span<const uint8_t> none;
    for (size_t i = 0; i < bands.size(); ++i) {
        const std::span<const uint8_t> deflated(bands[i].deflated);
        for (size_t start = 0; start < deflated.size(); start += kMaxChunkBytes) {
            const std::span<const uint8_t> part
                = deflated.subspan(start, std::min(kMaxChunkBytes, deflated.size() - start));
            const bool first = i == 0 && start == 0;
            const bool end = i + 1 == bands.size() && start + part.size() == deflated.size();
            PutChunk(out, "IDAT", { first ? zlibHeader : none, part, end ? sum : none });
        }
    }
    PutChunk(out, "IEND", {});
    return out;
}

void WritePngFile(PendingFile& file, const minihost::HostWorld& world, const ImageColour& colour)
{
    const std::string bytes = EncodePng(world, colour);
    PendingFileProxy out(file.temporaryPath(), file.finalPath());
    out.Write(bytes.data(), bytes.size(), 0);
    out.Finish();
    file.Commit();
}

} // namespace ornavel::cli
