// What a file says about its colour besides its samples, in the forms the
// formats store: the code points of ITU-T H.273 (which PNG's cICP chunk, HEVC
// and AV1 share, and which ffmpeg's colour names stand for), and the static
// metadata of HDR10 footage: the colour volume of the display it was mastered
// on and its content light levels, in the units the HEVC SEI messages and
// PNG's mDCV and cLLi chunks use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ornavel::cli {

struct Chromaticity {
    uint16_t x = 0; // CIE 1931 x and y in units of 0.00002
    uint16_t y = 0;

    bool operator==(const Chromaticity&) const = default;
};

struct MasteringDisplay {
    Chromaticity red, green, blue, white;
    uint32_t maxLuminance = 0; // units of 0.0001 cd/m2
    uint32_t minLuminance = 0;

    bool operator==(const MasteringDisplay&) const = default;
};

struct ContentLight {
    uint32_t maxCll = 0; // the brightest pixel, cd/m2
    uint32_t maxFall = 0; // the brightest frame's average, cd/m2

    bool operator==(const ContentLight&) const = default;
};

struct HdrMetadata {
    std::optional<MasteringDisplay> mastering;
    std::optional<ContentLight> light;

    bool empty() const { return !mastering && !light; }
    bool operator==(const HdrMetadata&) const = default;
};

// The colour description an image file is written with: H.273 primaries and
// transfer (0: the file is left untagged) of full-range RGB samples, and the
// HDR10 metadata.
struct ImageColour {
    uint8_t primaries = 0;
    uint8_t transfer = 0;
    HdrMetadata hdr;

    bool tagged() const { return primaries != 0 && transfer != 0; }
};

// H.273 code points for ffmpeg's names ("bt2020", "smpte2084", ...); 0 for a
// name that has none.
uint8_t PrimariesCode(const std::string& name);
uint8_t TransferCode(const std::string& name);

// The CIE x and y of red, green, blue and white of H.273 primaries, for an
// EXR's chromaticities attribute: BT.709, BT.2020 and P3 with the D65
// white (smpte432); none for others.
std::optional<std::array<float, 8>> ChromaticitiesOf(uint8_t primaries);

// value / unit as the shortest exact decimal: 34000 in units of 1/50000 is
// "0.68", 10000000 in units of 1/10000 "1000".
std::string ExactDecimal(uint64_t value, uint32_t unit);

// "R(0.68,0.32) G(0.265,0.69) B(0.15,0.06) WP(0.3127,0.329), 0.005 to 1000
// cd/m2" and "MaxCLL 1000, MaxFALL 400 cd/m2", as info and the notes say
// them.
std::string MasteringDisplayText(const MasteringDisplay& display);
std::string ContentLightText(const ContentLight& light);

} // namespace ornavel::cli
