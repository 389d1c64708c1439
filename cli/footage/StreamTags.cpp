#include "StreamTags.h"

#include "Timecode.h"

#include <cctype>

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
            for (size_t i = 0; i < name.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(name[i])) == key[i];
            if (same)
                return value.get<std::string>();
        }
        return {};
    }

    std::string Usable(const std::string& timecode) { return ReadTimecodeText(timecode) ? timecode : ""; }
} // namespace

FieldOrder ReadFieldOrder(const Json& stream)
{
    const auto found = stream.find("field_order");
    if (found == stream.end() || !found->is_string())
        return FieldOrder::Progressive;
    const std::string order = found->get<std::string>();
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
    if (const auto streams = probe.find("streams"); streams != probe.end() && streams->is_array())
        for (const Json& other : *streams) {
            const auto type = other.find("codec_type");
            if (type != other.end() && *type == "data")
                if (std::string track = Usable(TagOf(other, "timecode")); !track.empty())
                    return track;
        }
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
