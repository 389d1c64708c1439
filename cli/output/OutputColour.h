// The colour description a movie is converted to and tagged with. The
// renderer works on the input's code values without changing their
// transfer or primaries, so an HDR or wide-gamut input (PQ, HLG, BT.2020)
// is written as what it is: its transfer and primaries, its matrix and
// range, with its HDR10 metadata. Every other input, tagged or not, gives
// BT.709 at limited range. An image file of such an input names what it can
// of the same colour (ImageColourFor).
#pragma once

#include "ColourCodes.h"
#include "YuvFrames.h"

#include <string>

namespace ornavel::cli {

struct MovieColour {
    std::string primaries = "bt709"; // ffmpeg's names
    std::string transfer = "bt709";
    std::string matrix = "bt709"; // of YUV codecs; RGB ones store "gbr"
    std::string range = "tv"; // of YUV codecs; RGB ones are full range
    // PQ and HLG: the input's mastering display and light levels, which the
    // H.264, HEVC and AV1 encoders write into the stream.
    HdrMetadata hdr = {};
};

// Whether an input of this colour (its tags in the same names) is carried
// into a movie: a PQ (smpte2084) or HLG (arib-std-b67) transfer, or BT.2020
// primaries.
bool CarriesOwnColour(const MovieColour& input);

// "PQ", "HLG" or, for BT.2020 primaries with another transfer, "wide
// gamut": what the notes call such an input. Empty for others.
std::string DynamicRangeName(const MovieColour& input);

// The movie's colour for an input of this colour. A matrix the renderer
// cannot convert with (constant-luminance BT.2020 among them, which the
// decoder reads as non-constant) becomes non-constant-luminance BT.2020; an
// RGB input ("gbr") gives limited-range YUV. The HDR metadata goes with
// the colour.
MovieColour MovieColourFor(const MovieColour& input);

// How an image file of an input of this colour is tagged: untagged where
// the input's colour is not carried into movies or has no H.273 code,
// else its primaries and transfer with the HDR metadata.
ImageColour ImageColourFor(const MovieColour& input);

// The matrix as the scale filter's out_color_matrix names it.
std::string ScaleMatrixName(const std::string& matrix);

// The renderer's own 8-bit 4:2:0 conversion for this colour.
YuvMatrix YuvMatrixOf(const MovieColour& colour);

} // namespace ornavel::cli
