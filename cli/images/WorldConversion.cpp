/*
 * Converts pictures between file samples (interleaved red, green, blue, alpha) and the pixels of a
 * host world. Each direction settles the types in two steps, visiting the image's sample variant
 * and then the world's depth, so the loops over rows run on fixed types and pick a channel
 * conversion by overload. Large pictures are split into bands of rows on a shared pool, small ones
 * stay on the calling thread. Full scale is 255, 65535 or 1.0 in a file, but 255, 32768 or 1.0 in
 * a world, so 16-bit data is rescaled both ways.
 */
#include "WorldConversion.h"

#include "mapping/TruncateToInt32.h"

#include "minihost/Depths.h"
#include "minihost/ThreadPool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace ornavel::cli {

namespace {
    // NaN counts as 0, so no path converts NaN to an integer.
    double Clamp01(float value)
    {
        // The negated test also catches NaN. Written as value <= 0 it would let NaN through, and
        // the next line, where NaN < 1 is false, would turn it into 1.
        if (!(value > 0.0f))
            return 0.0;
        return value < 1.0f ? double(value) : 1.0;
    }

    // Clamped to [0, 1], scaled, rounded half up; the result fits the type.
    template <typename Integer> Integer ScaleRounded(float value, double scale)
    {
        // Not negative, where truncating is rounding down.
        return static_cast<Integer>(TruncateToInt32(Clamp01(value) * scale + 0.5));
    }

    // The world's channel type picks the branch and the file's sample type picks the overload, so
    // a missing pairing fails to compile rather than converting silently.
    template <typename Channel, typename Sample> Channel WorldChannelFrom(Sample sample)
    {
        if constexpr (std::is_same_v<Channel, uint8_t>)
            return ToWorld8(sample);
        else if constexpr (std::is_same_v<Channel, uint16_t>)
            return ToWorld16(sample);
        else
            return ToWorldFloat(sample);
    }

    template <typename Sample, typename Channel> Sample FileSampleFrom(Channel channel)
    {
        if constexpr (std::is_same_v<Sample, uint8_t>)
            return ToFile8(channel);
        else if constexpr (std::is_same_v<Sample, uint16_t>)
            return ToFile16(channel);
        else
            return ToFileFloat(channel);
    }

    // Every core, for conversions big enough to gain from them; kept for
    // the program's life, so a sequence of frames starts no threads.
    minihost::ThreadPool& ConversionPool()
    {
        static minihost::ThreadPool pool(0);
        return pool;
    }

    // Below this many pixels a conversion costs less than waking the threads.
    constexpr size_t kParallelPixels = 1 << 16;

    // Calls convert(first, count) for bands of rows covering [0, rows).
    template <typename Convert> void ForRows(int32_t rows, int32_t width, Convert convert)
    {
        // Must come before the casts below, which would turn a negative count into a huge one.
        if (rows <= 0)
            return;
        // 1920 x 34 pixels (65280) stay on the calling thread, 1920 x 35 (67200) go to the pool. A
        // single row narrower than 65536 pixels therefore does not touch the pool.
        if (static_cast<size_t>(rows) * static_cast<size_t>(std::max(width, 0)) < kParallelPixels)
            convert(0, rows);
        else
            ConversionPool().RunBands(rows, convert);
    }

    // An 8-bit file pixel read as a little-endian word holds red in its low
    // byte and alpha in its high one, an 8-bit world pixel alpha low and blue
    // high: one is the other turned by a byte, which is all the unchanged
    // 8-bit conversions do.
    static_assert(sizeof(Pixel8) == sizeof(uint32_t));
    static_assert(std::endian::native == std::endian::little);

    template <bool kToWorld> void TurnWords(const void* from, void* to, size_t count)
    {
        const auto* in = static_cast<const uint8_t*>(from);
        auto* out = static_cast<uint8_t*>(to);
        for (size_t i = 0; i < count; ++i) {
            uint32_t word;
            // Copied rather than read through a uint32_t pointer, which would break the aliasing
            // rules and assume an alignment that sample bytes need not have.
            std::memcpy(&word, in + 4 * i, 4);
            // File bytes 11 22 33 44 (hex) read as 0x44332211; turned left they are 0x33221144,
            // stored as 44 11 22 33, with alpha in front. The right turn undoes this.
            word = kToWorld ? std::rotl(word, 8) : std::rotr(word, 8);
            std::memcpy(out + 4 * i, &word, 4);
        }
    }

    // File order is red, green, blue, alpha; world order alpha, red, green, blue.
    template <typename Pixel, typename Sample>
    void FillWorld(const std::vector<Sample>& samples, minihost::HostWorld& world)
    {
        using Channel = minihost::ChannelOf<Pixel>;
        const size_t width = static_cast<size_t>(world.width());
        ForRows(world.height(), world.width(), [&](int32_t first, int32_t count) {
            for (int32_t y = first; y < first + count; ++y) {
                // Found from y alone, so a band can start at any row and bands share no running
                // position. The product is taken in size_t because it can exceed 32 bits.
                const Sample* in = samples.data() + static_cast<size_t>(y) * width * 4;
                Pixel* row = world.Row<Pixel>(y);
                // Just this pairing needs no change of value; every other one goes channel by
                // channel.
                if constexpr (std::is_same_v<Pixel, Pixel8> && std::is_same_v<Sample, uint8_t>) {
                    TurnWords<true>(in, row, width);
                } else {
                    for (size_t x = 0; x < width; ++x, in += 4) {
                        row[x].red = WorldChannelFrom<Channel>(in[0]);
                        row[x].green = WorldChannelFrom<Channel>(in[1]);
                        row[x].blue = WorldChannelFrom<Channel>(in[2]);
                        row[x].alpha = WorldChannelFrom<Channel>(in[3]);
                    }
                }
            }
        });
    }

    // Rows firstRow .. firstRow + samples.size() / 4 / width of the world.
    template <typename Pixel, typename Sample>
    void FillFile(const minihost::HostWorld& world, int32_t firstRow, std::vector<Sample>& samples)
    {
        const size_t width = static_cast<size_t>(world.width());
        // The row count comes from the buffer, so the caller must size it to whole rows first. The
        // max keeps a world of width 0 from dividing by zero; its empty buffer then gives no rows.
        const int32_t rows = static_cast<int32_t>(samples.size() / 4 / std::max<size_t>(1, width));
        ForRows(rows, world.width(), [&](int32_t first, int32_t count) {
            for (int32_t i = first; i < first + count; ++i) {
                // World row firstRow + i lands in buffer row i: the buffer starts at the first row
                // asked for, not at the world's top.
                const Pixel* row = world.Row<Pixel>(firstRow + i);
                Sample* out = samples.data() + static_cast<size_t>(i) * width * 4;
                if constexpr (std::is_same_v<Pixel, Pixel8> && std::is_same_v<Sample, uint8_t>) {
                    TurnWords<false>(row, out, width);
                } else {
                    for (size_t x = 0; x < width; ++x, out += 4) {
                        out[0] = FileSampleFrom<Sample>(row[x].red);
                        out[1] = FileSampleFrom<Sample>(row[x].green);
                        out[2] = FileSampleFrom<Sample>(row[x].blue);
                        out[3] = FileSampleFrom<Sample>(row[x].alpha);
                    }
                }
            }
        });
    }

    template <typename Sample>
    void FillWorldOfDepth(const std::vector<Sample>& samples, minihost::HostWorld& world)
    {
        // The visitor's argument serves just to carry the pixel type, turning the depth known at
        // run time into a template argument.
        minihost::VisitDepth(
            world.depth(), [&](auto pixel) { FillWorld<typename decltype(pixel)::Type>(samples, world); });
    }

    template <typename Sample>
    void FillFileOfDepth(const minihost::HostWorld& world, int32_t firstRow, std::vector<Sample>& samples)
    {
        minihost::VisitDepth(world.depth(),
            [&](auto pixel) { FillFile<typename decltype(pixel)::Type>(world, firstRow, samples); });
    }
} // namespace

uint8_t ToWorld8(uint8_t sample) { return sample; }
uint8_t ToWorld8(uint16_t sample)
{
    // Adding half the divisor rounds to nearest: 32767 gives 127 and 32768 gives 128.
    return static_cast<uint8_t>((uint32_t(sample) * 255u + 32767u) / 65535u);
}
uint8_t ToWorld8(float sample) { return ScaleRounded<uint8_t>(sample, 255.0); }
uint16_t ToWorld16(uint8_t sample)
{
    return static_cast<uint16_t>((uint32_t(sample) * 32768u + 127u) / 255u);
}
uint16_t ToWorld16(uint16_t sample)
{
    // The largest sample makes the sum 65535 * 32768 + 32767 = 2^31 - 1, which still fits the
    // unsigned 32 bits.
    return static_cast<uint16_t>((uint32_t(sample) * 32768u + 32767u) / 65535u);
}
uint16_t ToWorld16(float sample) { return ScaleRounded<uint16_t>(sample, 32768.0); }
float ToWorldFloat(uint8_t sample) { return static_cast<float>(double(sample) / 255.0); }
float ToWorldFloat(uint16_t sample) { return static_cast<float>(double(sample) / 65535.0); }
// Float to float is not clamped, so values below 0 or above 1 survive, unlike in the integer
// conversions.
float ToWorldFloat(float sample) { return sample; }

uint8_t ToFile8(uint8_t channel) { return channel; }
// Goes through the 16-bit file value, so an 8-bit file matches a 16-bit one reduced afterwards,
// and the clamp in ToFile16 applies here too. An 8-bit 128 stored as 16448 in the world becomes
// 32895 and then 128 again.
uint8_t ToFile8(uint16_t channel) { return ToWorld8(ToFile16(channel)); }
uint8_t ToFile8(float channel) { return ScaleRounded<uint8_t>(channel, 255.0); }
// Exact, with no rounding, as 65535 = 255 * 257.
uint16_t ToFile16(uint8_t channel) { return static_cast<uint16_t>(uint32_t(channel) * 257u); }
uint16_t ToFile16(uint16_t channel)
{
    // A uint16_t can exceed the world's full scale of 32768. Unclamped, 40000 would scale to 79999
    // and wrap to 14463 in the cast.
    const uint32_t w = std::min<uint32_t>(channel, 32768u);
    return static_cast<uint16_t>((w * 65535u + 16384u) / 32768u);
}
uint16_t ToFile16(float channel) { return ScaleRounded<uint16_t>(channel, 65535.0); }
float ToFileFloat(uint8_t channel) { return static_cast<float>(double(channel) / 255.0); }
float ToFileFloat(uint16_t channel) { return static_cast<float>(double(channel) / 32768.0); }
float ToFileFloat(float channel) { return channel; }

minihost::HostWorld FileToWorld(const FileImage& image, Depth worldDepth)
{
    minihost::HostWorld world;
    FileToWorld(image, worldDepth, world);
    return world;
}

void FileToWorld(const FileImage& image, Depth worldDepth, minihost::HostWorld& world)
{
    const size_t samples = std::visit([](const auto& all) { return all.size(); }, image.samples);
    // The signs are tested first because the casts would make negative sizes huge. A mismatch
    // throws before the world is touched, and the row loops rely on this check to stay inside the
    // samples.
    if (image.width < 0 || image.height < 0
        || samples != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        throw std::invalid_argument("an image's samples do not match its size");
    // Left uncleared: every pixel is written below, and clearing a frame
    // first would be a pass over all of it on the thread that reads.
    if (world.width() != image.width || world.height() != image.height || world.depth() != worldDepth)
        world = minihost::HostWorld(image.width, image.height, worldDepth, minihost::HostWorld::Uncleared {});
    std::visit([&](const auto& all) { FillWorldOfDepth(all, world); }, image.samples);
}

FileImage WorldToFile(const minihost::HostWorld& world, Depth fileDepth)
{
    return WorldToFile(world, fileDepth, 0, world.height());
}

FileImage WorldToFile(const minihost::HostWorld& world, Depth fileDepth, int32_t firstRow, int32_t rows)
{
    // An empty image that just carries the depth; the call below sees the size differ and
    // allocates it.
    FileImage image = MakeFileImage(0, 0, fileDepth);
    WorldToFile(world, firstRow, rows, image);
    return image;
}

void WorldToFile(const minihost::HostWorld& world, int32_t firstRow, int32_t rows, FileImage& image)
{
    // Summed in 64 bits, so a large firstRow plus rows cannot overflow past the check.
    if (firstRow < 0 || rows < 0 || int64_t(firstRow) + rows > world.height())
        throw std::out_of_range("rows " + std::to_string(firstRow) + " to "
            + std::to_string(int64_t(firstRow) + rows) + " lie outside a world of height "
            + std::to_string(world.height()));
    // A buffer of the right size is kept, along with its depth. RawRows depends on that: it holds
    // a reference to the row's samples during this call, which replacing the image would
    // invalidate.
    if (image.width != world.width() || image.height != rows)
        image = MakeFileImage(world.width(), rows, image.depth());
    std::visit([&](auto& samples) { FillFileOfDepth(world, firstRow, samples); }, image.samples);
}

} // namespace ornavel::cli
