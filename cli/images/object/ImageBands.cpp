/*
 * Moves pixels between OpenImageIO and memory in bands of rows. Reading fills one reused band
 * buffer with the chosen channel range, then spreads each pixel to four samples in the caller's
 * vector. Writing asks the caller's function for converted rows, strips alpha if told to, and
 * hands them over from the top down. Both stop at the first band the library refuses and return
 * false, leaving the message in the library's object.
 */
#include "ImageBands.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace ornavel::cli {

namespace {
    constexpr int32_t kBandRows = 64;

    // Spreads the chosen channels (in, channels.count a pixel) into red,
    // green, blue and alpha (out).
    template <typename Sample>
    void SpreadToRgba(
        const Sample* in, const ChannelChoice& channels, size_t pixels, Sample fullAlpha, Sample* out)
    {
        for (size_t i = 0; i < pixels; ++i) {
            const Sample* p = &in[i * size_t(channels.count)];
            Sample* q = &out[i * 4];
            // Indexes count from channels.first, where the band's samples start, not from the
            // file's channel 0.
            q[0] = p[channels.red];
            q[1] = p[channels.green];
            q[2] = p[channels.blue];
            q[3] = channels.alpha >= 0 ? p[channels.alpha] : fullAlpha;
        }
    }

    // Rows a band holds: tiled files in whole rows of tiles.
    int32_t BandRows(const OIIO::ImageSpec& header)
    {
        if (header.tile_width <= 0)
            return kBandRows;
        const int32_t tileRows = std::min(header.tile_height, header.height);
        // Tiles 16 high give 16 * 4 = 64 rows, 48 high give 48, 128 high give 128. The division
        // needs a tile height and image height above zero.
        return tileRows * std::max(1, kBandRows / tileRows);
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
bool ReadRgbaInBands(OIIO::ImageInput& input, const OIIO::ImageSpec& header, const ChannelChoice& channels,
    Sample fullAlpha, std::vector<Sample>& rgba)
{
    const size_t width = size_t(header.width);
    const int32_t bandRows = BandRows(header);
    // Sized once, so each band lands in its final place; after a failure the rows not reached stay
    // zero.
    rgba.assign(width * size_t(header.height) * 4, Sample {});
    std::vector<Sample> band(width * size_t(std::min(bandRows, header.height)) * size_t(channels.count));
    const OIIO::TypeDesc type = OIIO::BaseTypeFromC<Sample>::value;
    const int subimage = input.current_subimage();
    const int chend = channels.first + channels.count;
    for (int32_t top = 0; top < header.height; top += bandRows) {
        const int32_t bottom = std::min(top + bandRows, header.height);
        // The file's pixels may start at a non-zero x or y, while top counts from 0. Tile reads
        // must begin on a tile boundary, which whole rows of tiles per band ensure.
        const bool read = header.tile_width > 0
            ? input.read_tiles(subimage, 0, header.x, header.x + header.width, header.y + top,
                header.y + bottom, header.z, header.z + 1, channels.first, chend, type, band.data())
            : input.read_scanlines(subimage, 0, header.y + top, header.y + bottom, header.z, channels.first,
                chend, type, band.data());
        if (!read)
            return false;
        SpreadToRgba(
            band.data(), channels, width * size_t(bottom - top), fullAlpha, &rgba[width * size_t(top) * 4]);
    }
    return true;
}

// The template's body is visible only here, so a further sample type needs its own instantiation
// to link.
template bool ReadRgbaInBands<uint8_t>(
    OIIO::ImageInput&, const OIIO::ImageSpec&, const ChannelChoice&, uint8_t, std::vector<uint8_t>&);
template bool ReadRgbaInBands<uint16_t>(
    OIIO::ImageInput&, const OIIO::ImageSpec&, const ChannelChoice&, uint16_t, std::vector<uint16_t>&);
template bool ReadRgbaInBands<float>(
    OIIO::ImageInput&, const OIIO::ImageSpec&, const ChannelChoice&, float, std::vector<float>&);

bool WriteWorldInBands(
    OIIO::ImageOutput& output, const WorldShape& world, const WorldBands& bands, Depth fileDepth, bool alpha)
{
    for (int32_t top = 0; top < world.height; top += kBandRows) {
        const int32_t bottom = std::min(top + kBandRows, world.height);
        const FileImage band = bands(fileDepth, top, bottom - top);
        // The sample type the band really holds, not fileDepth, picks the type told to the
        // library.
        const bool written = std::visit(
            [&](const auto& samples) {
                using Sample = typename std::decay_t<decltype(samples)>::value_type;
                const OIIO::TypeDesc type = OIIO::BaseTypeFromC<Sample>::value;
                // The temporary from ToRgb lives until write_scanlines returns.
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
