/*
 * Moves pixels between OpenImageIO and memory one band of rows at a time, so the working buffer
 * beside the whole picture stays small. Reading takes a band in the file's own channel layout and
 * spreads it into four-channel samples; writing converts a band of the world to the file's depth
 * and drops alpha where asked. Both run from the top row down and return false at the first band
 * the library refuses.
 */
#include "ImageBands.h"

#include "WorldConversion.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace ornavel::cli {

namespace {
    constexpr int32_t kBandRows = 64;

    // Spreads the file's channels (in) into red, green, blue, alpha (out).
    template <typename Sample>
    void SpreadToRgba(
        const Sample* in, int channels, int alphaChannel, size_t pixels, Sample fullAlpha, Sample* out)
    {
        // With one or two channels p[2] would belong to the next pixel, so the first channel fills
        // all three colours.
        const bool grey = channels < 3;
        if (alphaChannel < 0 && channels == 2)
            alphaChannel = 1; // grey and alpha
        for (size_t i = 0; i < pixels; ++i) {
            const Sample* p = &in[i * size_t(channels)];
            Sample* q = &out[i * 4];
            q[0] = p[0];
            q[1] = grey ? p[0] : p[1];
            q[2] = grey ? p[0] : p[2];
            q[3] = alphaChannel >= 0 ? p[alphaChannel] : fullAlpha;
        }
    }

    // Drops alpha for formats that cannot hold it.
    template <typename Sample> std::vector<Sample> ToRgb(const std::vector<Sample>& rgba)
    {
        std::vector<Sample> rgb;
        rgb.reserve(rgba.size() / 4 * 3);
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), { rgba[i], rgba[i + 1], rgba[i + 2] });
        return rgb;
    }
} // namespace

template <typename Sample>
bool ReadRgbaInBands(OIIO::ImageInput& input, Sample fullAlpha, std::vector<Sample>& rgba)
{
    const OIIO::ImageSpec header = input.spec_dimensions(0);
    const size_t width = size_t(header.width);
    rgba.assign(width * size_t(header.height) * 4, Sample {});
    // Sized for the first band, which is the largest: 100 rows are read as 64, then 36.
    std::vector<Sample> band(width * size_t(std::min(kBandRows, header.height)) * size_t(header.nchannels));
    const OIIO::TypeDesc type = OIIO::BaseTypeFromC<Sample>::value;
    for (int32_t top = 0; top < header.height; top += kBandRows) {
        const int32_t bottom = std::min(top + kBandRows, header.height);
        // The file counts rows from header.y, which need not be 0, while rgba counts from 0. The
        // end row is exclusive.
        if (!input.read_scanlines(
                0, 0, header.y + top, header.y + bottom, header.z, 0, header.nchannels, type, band.data()))
            return false;
        SpreadToRgba(band.data(), header.nchannels, header.alpha_channel, width * size_t(bottom - top),
            fullAlpha, &rgba[width * size_t(top) * 4]);
    }
    return true;
}

// The template's body is visible only here, so each sample type used elsewhere needs its
// instantiation; another type would fail to link.
template bool ReadRgbaInBands<uint8_t>(OIIO::ImageInput&, uint8_t, std::vector<uint8_t>&);
template bool ReadRgbaInBands<uint16_t>(OIIO::ImageInput&, uint16_t, std::vector<uint16_t>&);
template bool ReadRgbaInBands<float>(OIIO::ImageInput&, float, std::vector<float>&);

bool WriteWorldInBands(
    OIIO::ImageOutput& output, const minihost::HostWorld& world, Depth fileDepth, bool alpha)
{
    for (int32_t top = 0; top < world.height(); top += kBandRows) {
        const int32_t bottom = std::min(top + kBandRows, world.height());
        const FileImage band = WorldToFile(world, fileDepth, top, bottom - top);
        const bool written = std::visit(
            [&](const auto& samples) {
                using Sample = typename std::decay_t<decltype(samples)>::value_type;
                const OIIO::TypeDesc type = OIIO::BaseTypeFromC<Sample>::value;
                // The temporary from ToRgb lives until the full expression ends, so its pointer
                // stays valid throughout the write.
                return alpha ? output.write_scanlines(top, bottom, 0, type, samples.data())
                             : output.write_scanlines(top, bottom, 0, type, ToRgb(samples).data());
            },
            band.samples);
        if (!written)
            return false;
    }
    return true;
}

} // namespace ornavel::cli
