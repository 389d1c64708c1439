#include "RawFrames.h"

#include "EncoderThreads.h"
#include "WorldConversion.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace ornavel::cli {

namespace {
    static_assert(std::endian::native == std::endian::little, "16-bit samples go to ffmpeg little-endian");

    // One row into four planes, planeBytes apart, in ffmpeg's order for
    // planar RGB: green, blue, red, alpha.
    template <typename Pixel>
    void ConvertRowToPlanes(const Pixel* row, int32_t width, size_t planeBytes, uint8_t* out)
    {
        uint8_t* green = out;
        uint8_t* blue = out + planeBytes;
        uint8_t* red = out + 2 * planeBytes;
        uint8_t* alpha = out + 3 * planeBytes;
        for (size_t x = 0; x < size_t(width); ++x) {
            const uint16_t samples[4] = { ToFile16(row[x].green), ToFile16(row[x].blue), ToFile16(row[x].red),
                ToFile16(row[x].alpha) };
            std::memcpy(green + 2 * x, &samples[0], 2);
            std::memcpy(blue + 2 * x, &samples[1], 2);
            std::memcpy(red + 2 * x, &samples[2], 2);
            std::memcpy(alpha + 2 * x, &samples[3], 2);
        }
    }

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
    case RawSamples::Gbra16Planes:
        return "gbrap16le";
    }
    return "rgba";
}

void WorldToRaw(const minihost::HostWorld& world, int32_t first, int32_t rows, RawSamples samples,
    std::vector<uint8_t>& bytes)
{
    const bool planes = samples == RawSamples::Gbra16Planes;
    const bool deep = samples == RawSamples::Rgba16 || planes;
    // A row of a plane holds one sample of each pixel.
    const size_t rowBytes = size_t(world.width()) * (planes ? 2 : deep ? 8 : 4);
    const size_t planeBytes = rowBytes * size_t(rows);
    bytes.resize(planeBytes * (planes ? 4 : 1));
    // Below this many pixels a conversion costs less than waking the threads.
    constexpr int64_t kParallelPixels = 1 << 16;
    minihost::VisitDepth(world.depth(), [&](auto pixel) {
        using Pixel = typename decltype(pixel)::Type;
        const auto convert = [&](int32_t band, int32_t count) {
            for (int32_t i = band; i < band + count; ++i) {
                uint8_t* out = bytes.data() + size_t(i) * rowBytes;
                if (planes)
                    ConvertRowToPlanes(world.Row<Pixel>(first + i), world.width(), planeBytes, out);
                else
                    ConvertRow(world.Row<Pixel>(first + i), world.width(), samples, out);
            }
        };
        if (int64_t(rows) * world.width() < kParallelPixels)
            convert(0, rows);
        else
            EncoderThreads().RunBands(rows, convert);
    });
}

} // namespace ornavel::cli
