/*
 * Converts pictures between the sample layout of files and the pixel layout of host worlds, in
 * both directions. Two choices known only at run time, the sample type inside the image's variant
 * and the depth of the world, are settled once per picture; a loop compiled for that pair of types
 * then walks the pixels. The ToWorld and ToFile overloads hold the arithmetic for one sample. Full
 * scale is 65535 for a 16-bit file sample but 32768 for a 16-bit world channel, so the two must
 * not be copied across unscaled.
 */
#include "WorldConversion.h"

#include "minihost/Depths.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ornavel::cli {

namespace {
    // NaN counts as 0, so no path converts NaN to an integer.
    double Clamp01(float value)
    {
        // Negated because NaN fails every comparison and so lands here. Written as value <= 0 it
        // would slip past and come out of the next line as 1.
        if (!(value > 0.0f))
            return 0.0;
        return value < 1.0f ? double(value) : 1.0;
    }

    // Clamped to [0, 1], scaled, rounded half up; the result fits the type.
    template <typename Integer> Integer ScaleRounded(float value, double scale)
    {
        // At scale 255, 0.5 becomes 127.5 and then 128, while 1.0 becomes 255.5 and is floored to
        // 255.
        return static_cast<Integer>(std::floor(Clamp01(value) * scale + 0.5));
    }

    // The wanted channel type picks the function and the sample's type picks its overload; C++
    // cannot overload on the return type alone.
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

    // File order is red, green, blue, alpha; world order alpha, red, green, blue.
    template <typename Pixel, typename Sample>
    void FillWorld(const std::vector<Sample>& samples, minihost::HostWorld& world)
    {
        using Channel = minihost::ChannelOf<Pixel>;
        // File samples are packed, so this pointer runs on across row ends, while each world row
        // is looked up by number. The vector must hold width times height times 4 samples.
        const Sample* in = samples.data();
        for (int32_t y = 0; y < world.height(); ++y) {
            Pixel* row = world.Row<Pixel>(y);
            for (int32_t x = 0; x < world.width(); ++x, in += 4) {
                row[x].red = WorldChannelFrom<Channel>(in[0]);
                row[x].green = WorldChannelFrom<Channel>(in[1]);
                row[x].blue = WorldChannelFrom<Channel>(in[2]);
                row[x].alpha = WorldChannelFrom<Channel>(in[3]);
            }
        }
    }

    // Rows firstRow .. firstRow + samples.size() / 4 / width of the world.
    template <typename Pixel, typename Sample>
    void FillFile(const minihost::HostWorld& world, int32_t firstRow, std::vector<Sample>& samples)
    {
        Sample* out = samples.data();
        // The row count comes from the vector's size: 76800 samples at width 1920 are 10 rows. The
        // max avoids a division by zero for an empty world. The caller keeps the band inside the
        // world.
        const int32_t rows = static_cast<int32_t>(samples.size() / 4 / std::max<size_t>(1, world.width()));
        for (int32_t y = firstRow; y < firstRow + rows; ++y) {
            const Pixel* row = world.Row<Pixel>(y);
            for (int32_t x = 0; x < world.width(); ++x, out += 4) {
                out[0] = FileSampleFrom<Sample>(row[x].red);
                out[1] = FileSampleFrom<Sample>(row[x].green);
                out[2] = FileSampleFrom<Sample>(row[x].blue);
                out[3] = FileSampleFrom<Sample>(row[x].alpha);
            }
        }
    }

    template <typename Sample>
    void FillWorldOfDepth(const std::vector<Sample>& samples, minihost::HostWorld& world)
    {
        // The visitor receives a tag object whose Type is the pixel struct, which turns the
        // run-time depth into a template argument.
        minihost::VisitDepth(world.depth(),
            [&](auto pixel) { FillWorld<typename decltype(pixel)::Type>(samples, world); });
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
    // Adding half the divisor rounds to nearest: 128 gives 0 and 129 gives 1.
    return static_cast<uint8_t>((uint32_t(sample) * 255u + 32767u) / 65535u);
}
uint8_t ToWorld8(float sample) { return ScaleRounded<uint8_t>(sample, 255.0); }
uint16_t ToWorld16(uint8_t sample)
{
    return static_cast<uint16_t>((uint32_t(sample) * 32768u + 127u) / 255u);
}
uint16_t ToWorld16(uint16_t sample)
{
    // The largest sum, for 65535, is 2147483647, so it fits 32 bits.
    return static_cast<uint16_t>((uint32_t(sample) * 32768u + 32767u) / 65535u);
}
uint16_t ToWorld16(float sample) { return ScaleRounded<uint16_t>(sample, 32768.0); }
float ToWorldFloat(uint8_t sample) { return static_cast<float>(double(sample) / 255.0); }
float ToWorldFloat(uint16_t sample) { return static_cast<float>(double(sample) / 65535.0); }
// Not clamped: values below 0 or above 1 survive from a float file into a float world.
float ToWorldFloat(float sample) { return sample; }

uint8_t ToFile8(uint8_t channel) { return channel; }
// Going through the 16-bit file range brings its clamp along: 16384 becomes 32768 and then 128.
uint8_t ToFile8(uint16_t channel) { return ToWorld8(ToFile16(channel)); }
uint8_t ToFile8(float channel) { return ScaleRounded<uint8_t>(channel, 255.0); }
// Exact without rounding, since 255 times 257 is 65535.
uint16_t ToFile16(uint8_t channel) { return static_cast<uint16_t>(uint32_t(channel) * 257u); }
uint16_t ToFile16(uint16_t channel)
{
    // The type can hold more than full scale. Without the limit 32769 would scale to 65537 and
    // wrap to 1.
    const uint32_t w = std::min<uint32_t>(channel, 32768u);
    return static_cast<uint16_t>((w * 65535u + 16384u) / 32768u);
}
uint16_t ToFile16(float channel) { return ScaleRounded<uint16_t>(channel, 65535.0); }
float ToFileFloat(uint8_t channel) { return static_cast<float>(double(channel) / 255.0); }
float ToFileFloat(uint16_t channel) { return static_cast<float>(double(channel) / 32768.0); }
float ToFileFloat(float channel) { return channel; }

minihost::HostWorld FileToWorld(const FileImage& image, Depth worldDepth)
{
    minihost::HostWorld world(image.width, image.height, worldDepth);
    std::visit([&](const auto& samples) { FillWorldOfDepth(samples, world); }, image.samples);
    return world;
}

FileImage WorldToFile(const minihost::HostWorld& world, Depth fileDepth)
{
    return WorldToFile(world, fileDepth, 0, world.height());
}

FileImage WorldToFile(const minihost::HostWorld& world, Depth fileDepth, int32_t firstRow, int32_t rows)
{
    // The band height fixes the size of the sample vector, from which FillFile works out how many
    // rows to copy.
    FileImage image = MakeFileImage(world.width(), rows, fileDepth);
    std::visit([&](auto& samples) { FillFileOfDepth(world, firstRow, samples); }, image.samples);
    return image;
}

} // namespace ornavel::cli
