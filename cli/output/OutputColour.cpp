/*
 * Turns an input's colour tags into a movie's tags, an image file's codes and the renderer's YUV
 * weights. DynamicRangeName makes the decision the rest follow: where it gives an empty name,
 * MovieColourFor and ImageColourFor return their defaults. The matrix lookups share one table, so
 * a matrix chosen by MovieColourFor is also found by ScaleMatrixName and YuvMatrixOf.
 */
#include "OutputColour.h"

#include <array>

namespace ornavel::cli {

namespace {
    struct MatrixEntry {
        const char* tag; // ffmpeg's colorspace name
        const char* scale; // the scale filter's name
        double red, blue; // luma weights
    };

    // The matrices both the scale filter and the renderer convert with.
    constexpr std::array<MatrixEntry, 6> kMatrices = { {
        { "bt709", "bt709", 0.2126, 0.0722 },
        { "smpte170m", "bt601", 0.299, 0.114 },
        { "bt470bg", "bt601", 0.299, 0.114 },
        { "bt2020nc", "bt2020", 0.2627, 0.0593 },
        { "smpte240m", "smpte240m", 0.212, 0.087 },
        { "fcc", "fcc", 0.30, 0.11 },
    } };

    // Null for a tag outside the table, such as "gbr"; each caller has its own fallback.
    const MatrixEntry* MatrixOf(const std::string& tag)
    {
        for (const MatrixEntry& entry : kMatrices)
            if (tag == entry.tag)
                return &entry;
        return nullptr;
    }
} // namespace

bool CarriesOwnColour(const MovieColour& input) { return !DynamicRangeName(input).empty(); }

std::string DynamicRangeName(const MovieColour& input)
{
    if (input.transfer == "smpte2084")
        return "PQ";
    if (input.transfer == "arib-std-b67")
        return "HLG";
    // Tested after the transfers, so PQ with BT.2020 primaries is "PQ", not "wide gamut".
    if (input.primaries == "bt2020")
        return "wide gamut";
    return "";
}

MovieColour MovieColourFor(const MovieColour& input)
{
    MovieColour colour;
    if (!CarriesOwnColour(input))
        return colour;
    colour.primaries = input.primaries;
    colour.transfer = input.transfer;
    // A PQ input tagged "gbr" and "pc" comes out as bt2020nc and "tv".
    colour.matrix = MatrixOf(input.matrix) ? input.matrix : "bt2020nc";
    // An RGB input (range "pc" by its nature) still gives limited-range YUV.
    colour.range = input.range == "pc" && input.matrix != "gbr" ? "pc" : "tv";
    colour.hdr = input.hdr;
    return colour;
}

ImageColour ImageColourFor(const MovieColour& input)
{
    ImageColour colour;
    if (!CarriesOwnColour(input))
        return colour;
    colour.primaries = PrimariesCode(input.primaries);
    colour.transfer = TransferCode(input.transfer);
    // Returns a fresh value, so a code found for only one tag is not left behind.
    if (!colour.tagged())
        return {};
    colour.hdr = input.hdr;
    return colour;
}

std::string ScaleMatrixName(const std::string& matrix)
{
    const MatrixEntry* entry = MatrixOf(matrix);
    return entry ? entry->scale : "bt709";
}

YuvMatrix YuvMatrixOf(const MovieColour& colour)
{
    const MatrixEntry* entry = MatrixOf(colour.matrix);
    YuvMatrix matrix;
    // An unknown matrix keeps the default weights of YuvMatrix; the range is still set.
    if (entry) {
        matrix.red = entry->red;
        matrix.blue = entry->blue;
    }
    matrix.fullRange = colour.range == "pc";
    return matrix;
}

} // namespace ornavel::cli
