/*
 * Translates ffmpeg's colour names into H.273 codes, gives the coordinates behind some primaries
 * codes, and writes HDR metadata as text. The name lookups share CodeOf over two constant tables;
 * the display text rests on ExactDecimal, which works in whole numbers so that no float rounding
 * shows. Nothing here keeps state between calls.
 */
#include "ColourCodes.h"

#include <array>

namespace ornavel::cli {

namespace {
    struct CodeEntry {
        const char* name; // ffmpeg's
        uint8_t code; // H.273's
    };

    // Keep the count in step with the rows: one too high leaves a null name at the end, which
    // CodeOf would compare with a string.
    constexpr std::array<CodeEntry, 11> kPrimaries = { {
        { "bt709", 1 },
        { "bt470m", 4 },
        { "bt470bg", 5 },
        { "smpte170m", 6 },
        { "smpte240m", 7 },
        { "film", 8 },
        { "bt2020", 9 },
        { "smpte428", 10 },
        { "smpte431", 11 },
        { "smpte432", 12 },
        { "ebu3213", 22 },
    } };

    constexpr std::array<CodeEntry, 16> kTransfers = { {
        { "bt709", 1 },
        { "gamma22", 4 },
        { "gamma28", 5 },
        { "smpte170m", 6 },
        { "smpte240m", 7 },
        { "linear", 8 },
        { "log100", 9 },
        { "log316", 10 },
        { "iec61966-2-4", 11 },
        { "bt1361e", 12 },
        { "iec61966-2-1", 13 },
        { "bt2020-10", 14 },
        { "bt2020-12", 15 },
        { "smpte2084", 16 },
        { "smpte428", 17 },
        { "arib-std-b67", 18 },
    } };

    // The match is exact, case included. Neither table holds code 0, so 0 means the name was not
    // found.
    template <size_t N> uint8_t CodeOf(const std::array<CodeEntry, N>& table, const std::string& name)
    {
        for (const CodeEntry& entry : table)
            if (name == entry.name)
                return entry.code;
        return 0;
    }

    // name(x,y). Built by appending: GCC 12 warns falsely (-Wrestrict) of
    // a literal put before a temporary string.
    void AppendPoint(std::string& text, const char* name, const Chromaticity& point)
    {
        text.append(name).append("(").append(ExactDecimal(point.x, 50000));
        text.append(",").append(ExactDecimal(point.y, 50000)).append(")");
    }
} // namespace

uint8_t PrimariesCode(const std::string& name) { return CodeOf(kPrimaries, name); }

uint8_t TransferCode(const std::string& name) { return CodeOf(kTransfers, name); }

// The values are x, y pairs for red, green, blue, then white, which is D65 in all three sets.
std::optional<std::array<float, 8>> ChromaticitiesOf(uint8_t primaries)
{
    switch (primaries) {
    case 1:
        return std::array<float, 8> { 0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f };
    case 9:
        return std::array<float, 8> { 0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f };
    case 12:
        return std::array<float, 8> { 0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f };
    default:
        return std::nullopt;
    }
}

// Long division by unit, which must not be zero. For 15635 in units of 50000 the whole part is 0
// and the remainders give 3, 1, 2, 7: "0.3127".
std::string ExactDecimal(uint64_t value, uint32_t unit)
{
    std::string text = std::to_string(value / unit);
    uint64_t rest = value % unit;
    // Units made of twos and fives end within ten digits; others are cut
    // there.
    for (int digits = 0; rest != 0 && digits < 10; ++digits) {
        // The point waits for a first digit, so 100000 in units of 50000 is "2", not "2.".
        if (digits == 0)
            text += '.';
        rest *= 10;
        text += char('0' + rest / unit);
        rest %= unit;
    }
    return text;
}

// Coordinates count steps of 1/50000 and luminances steps of 1/10000: a minimum of 50 and a
// maximum of 10000000 read "0.005 to 1000 cd/m2".
std::string MasteringDisplayText(const MasteringDisplay& display)
{
    std::string text;
    AppendPoint(text, "R", display.red);
    AppendPoint(text, " G", display.green);
    AppendPoint(text, " B", display.blue);
    AppendPoint(text, " WP", display.white);
    text.append(", ").append(ExactDecimal(display.minLuminance, 10000)).append(" to ");
    return text.append(ExactDecimal(display.maxLuminance, 10000)).append(" cd/m2");
}

std::string ContentLightText(const ContentLight& light)
{
    return "MaxCLL " + std::to_string(light.maxCll) + ", MaxFALL " + std::to_string(light.maxFall) + " cd/m2";
}

} // namespace ornavel::cli
