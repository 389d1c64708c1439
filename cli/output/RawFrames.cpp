#include "RawFrames.h"

#include "EncoderThreads.h"
#include "WorldConversion.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace ornavel::cli {

namespace {
    static_assert(std::endian::native == std::endian::little, "16-bit samples go to ffmpeg little-endian");

    // One row. An 8-bit world pixel read as a little-endian word holds alpha
    // in its low byte and blue in its high one: RGBA is that word turned by
    // a byte, BGRA its bytes reversed.
    template <typename Pixel>
    void ConvertRow(const Pixel* row, int32_t width, RawSamples samples, uint8_t* out)
    {
        const size_t count = size_t(width);
        if constexpr (std::is_same_v<Pixel, Pixel8>) {
            if (samples != RawSamples::Rgba16) {
                for (size_t x = 0; x < count; ++x) {
                    uint32_t word;
                    std::memcpy(&word, &row[x], 4);
                    word = samples == RawSamples::Bgra8 ? __builtin_bswap32(word) : std::rotr(word, 8);
                    std::memcpy(out + 4 * x, &word, 4);
                }
                return;
            }
        }
        if (samples == RawSamples::Rgba16) {
            for (size_t x = 0; x < count; ++x) {
                const uint16_t rgba[4] = { ToFile16(row[x].red), ToFile16(row[x].green),
                    ToFile16(row[x].blue), ToFile16(row[x].alpha) };
                std::memcpy(out + 8 * x, rgba, 8);
            }
            return;
        }
        const bool bgra = samples == RawSamples::Bgra8;
        for (size_t x = 0; x < count; ++x, out += 4) {
            out[bgra ? 2 : 0] = ToFile8(row[x].red);
            out[1] = ToFile8(row[x].green);
            out[bgra ? 0 : 2] = ToFile8(row[x].blue);
            out[3] = ToFile8(row[x].alpha);
        }
    }
} // namespace

const char* RawFormatName(RawSamples samples)
{
    switch (samples) {
    case RawSamples::Rgba8:
        return "rgba";
    case RawSamples::Bgra8:
        return "bgra";
    case RawSamples::Rgba16:
        return "rgba64le";
    }
    return "rgba";
}

void WorldToRaw(const minihost::HostWorld& world, int32_t first, int32_t rows, RawSamples samples,
    std::vector<uint8_t>& bytes)
{
    const size_t rowBytes = size_t(world.width()) * (samples == RawSamples::Rgba16 ? 8 : 4);
    bytes.resize(rowBytes * size_t(rows));
    // Below this many pixels a conversion costs less than waking the threads.
    constexpr int64_t kParallelPixels = 1 << 16;
    minihost::VisitDepth(world.depth(), [&](auto pixel) {
        using Pixel = typename decltype(pixel)::Type;
        const auto convert = [&](int32_t band, int32_t count) {
            for (int32_t i = band; i < band + count; ++i)
                ConvertRow(
                    world.Row<Pixel>(first + i), world.width(), samples, bytes.data() + size_t(i) * rowBytes);
        };
        if (int64_t(rows) * world.width() < kParallelPixels)
            convert(0, rows);
        else
            EncoderThreads().RunBands(rows, convert);
    });
}

} // namespace ornavel::cli
