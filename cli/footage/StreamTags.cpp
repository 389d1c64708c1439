/*
 * Picks the field order, the timecode and the HDR10 metadata out of ffprobe's JSON. The readers
 * share no state and can be called in any order. Values that are absent or of the wrong JSON type
 * count as not given, so they lead to a default or to the next source and not to an error.
 * Timecode tags go through TagOf and then Usable, which keeps only text that ReadTimecodeText can
 * parse; the HDR numbers go through InUnits, which turns fractions into whole units.
 */
#include "StreamTags.h"

#include "TextHelpers.h"
#include "Timecode.h"

#include <cctype>
#include <cstdint>
#include <optional>

namespace ornavel::cli {

namespace {
    using Json = nlohmann::json;

    // The value of a tag named key in any case (Matroska writes TIMECODE).
    std::string TagOf(const Json& object, const std::string& key)
    {
        const auto tags = object.find("tags");
        if (tags == object.end() || !tags->is_object())
            return {};
        for (const auto& [name, value] : tags->items()) {
            if (!value.is_string() || name.size() != key.size())
                continue;
            bool same = true;
            // Only the tag's name is lowered, so key must be given in lower case, as "timecode"
            // is. The equal sizes checked above keep key[i] in range, and the cast is there
            // because tolower is undefined for negative char values.
            for (size_t i = 0; i < name.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(name[i])) == key[i];
            if (same)
                return value.get<std::string>();
        }
        return {};
    }

    // Gives the text back unchanged, or empty when it does not parse, which lets ReadTimecode go
    // on to its next source.
    std::string Usable(const std::string& timecode) { return ReadTimecodeText(timecode) ? timecode : ""; }

    // ffprobe's "N/D" (or a whole number) in units of 1/unit, to the
    // nearest; none when it is no such value, negative or above most.
    std::optional<uint32_t> InUnits(const Json& value, int64_t unit, int64_t most)
    {
        // A JSON whole number keeps the denominator 1. A string must split into exactly two
        // integers.
        int64_t num = 0;
        int64_t den = 1;
        if (value.is_number_integer()) {
            num = value.get<int64_t>();
        } else if (value.is_string()) {
            const std::string text = value.get<std::string>();
            const auto parts = SplitAt(text, '/');
            const auto n = parts.size() == 2 ? ReadInteger(parts[0]) : std::nullopt;
            const auto d = parts.size() == 2 ? ReadInteger(parts[1]) : std::nullopt;
            if (!n || !d)
                return std::nullopt;
            num = *n;
            den = *d;
        } else {
            return std::nullopt;
        }
        // ffprobe's rationals hold 32-bit parts, so the product fits.
        if (num < 0 || den <= 0 || num > INT32_MAX || den > INT32_MAX)
            return std::nullopt;
        // Adding half the divisor rounds to the nearest unit. With unit 50000, "44564/65536" is
        // 33999.63 units and gives 34000, where plain division would give 33999.
        const int64_t units = (2 * num * unit + den) / (2 * den);
        if (units > most)
            return std::nullopt;
        return uint32_t(units);
    }

    // All ten values, eight coordinates and two luminances, have to be readable, or the whole
    // entry is dropped. Coordinates are in units of 1/50000 and luminances in 1/10000, so
    // "10000000/10000" becomes 10000000.
    std::optional<MasteringDisplay> ReadMastering(const Json& entry)
    {
        MasteringDisplay display;
        bool whole = true;
        const auto point = [&](const char* x, const char* y, Chromaticity& into) {
            const auto readX = entry.contains(x) ? InUnits(entry[x], 50000, 50000) : std::nullopt;
            const auto readY = entry.contains(y) ? InUnits(entry[y], 50000, 50000) : std::nullopt;
            // One bad value clears whole for good. The zeros stored in its place never leave the
            // function, because whole is tested before display is returned.
            whole = whole && readX && readY;
            into = { uint16_t(readX.value_or(0)), uint16_t(readY.value_or(0)) };
        };
        point("red_x", "red_y", display.red);
        point("green_x", "green_y", display.green);
        point("blue_x", "blue_y", display.blue);
        point("white_point_x", "white_point_y", display.white);
        const auto luminance = [&](const char* key, uint32_t& into) {
            const auto read = entry.contains(key) ? InUnits(entry[key], 10000, UINT32_MAX) : std::nullopt;
            whole = whole && read;
            into = read.value_or(0);
        };
        luminance("max_luminance", display.maxLuminance);
        luminance("min_luminance", display.minLuminance);
        // A maximum luminance of 0 also counts as no metadata, while a minimum of 0 is accepted.
        if (!whole || display.maxLuminance == 0)
            return std::nullopt;
        return display;
    }

    // Both levels are needed, each a whole number from 0 to 65535 after rounding; unlike the
    // mastering luminance, 0 is kept.
    std::optional<ContentLight> ReadLight(const Json& entry)
    {
        const auto maxCll
            = entry.contains("max_content") ? InUnits(entry["max_content"], 1, 65535) : std::nullopt;
        const auto maxFall
            = entry.contains("max_average") ? InUnits(entry["max_average"], 1, 65535) : std::nullopt;
        if (!maxCll || !maxFall)
            return std::nullopt;
        return ContentLight { *maxCll, *maxFall };
    }
} // namespace

HdrMetadata ReadHdrMetadata(const Json& sideData)
{
    HdrMetadata hdr;
    if (!sideData.is_array())
        return hdr;
    for (const Json& entry : sideData) {
        if (!entry.is_object())
            continue;
        const auto type = entry.find("side_data_type");
        if (type == entry.end() || !type->is_string())
            continue;
        // The first readable entry of each kind wins. One that ReadMastering or ReadLight refuses
        // leaves its field empty, so a later entry of that kind can still fill it.
        if (*type == "Mastering display metadata" && !hdr.mastering)
            hdr.mastering = ReadMastering(entry);
        else if (*type == "Content light level metadata" && !hdr.light)
            hdr.light = ReadLight(entry);
    }
    return hdr;
}

FieldOrder ReadFieldOrder(const Json& stream)
{
    const auto found = stream.find("field_order");
    if (found == stream.end() || !found->is_string())
        return FieldOrder::Progressive;
    const std::string order = found->get<std::string>();
    // The second letter decides: "bt" is top first although it begins with b. The comparison is
    // case-sensitive.
    if (order == "tt" || order == "bt")
        return FieldOrder::TopFirst;
    if (order == "bb" || order == "tb")
        return FieldOrder::BottomFirst;
    return FieldOrder::Progressive;
}

std::string ReadTimecode(const Json& probe, const Json& stream)
{
    if (std::string own = Usable(TagOf(stream, "timecode")); !own.empty())
        return own;
    // Only data streams are looked at, in their listed order, and one without a usable timecode
    // does not end the search.
    if (const auto streams = probe.find("streams"); streams != probe.end() && streams->is_array())
        for (const Json& other : *streams) {
            const auto type = other.find("codec_type");
            if (type != other.end() && *type == "data")
                if (std::string track = Usable(TagOf(other, "timecode")); !track.empty())
                    return track;
        }
    // The container comes last, so its tag counts only when no stream gave a usable one.
    if (const auto format = probe.find("format"); format != probe.end() && format->is_object())
        return Usable(TagOf(*format, "timecode"));
    return {};
}

const char* FieldOrderName(FieldOrder order)
{
    switch (order) {
    case FieldOrder::TopFirst:
        return "tff";
    case FieldOrder::BottomFirst:
        return "bff";
    case FieldOrder::Progressive:
        break;
    }
    return "progressive";
}

} // namespace ornavel::cli
