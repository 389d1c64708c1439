/*
 * Translates between RenderOptions and a versioned JSON document, in both directions. Reading goes
 * from file to parsed document to ReadSettings, which checks the member names and version before
 * it stores a value, then hands each effect parameter to ReadParam and the rest to the shared text
 * readers. Writing runs the same kParamRows table the other way through ParamJson, so a
 * parameter's member name and form are set in one place for both. Malformed input ends in an
 * InputError that names the source, and unset parameters stay out of the written document.
 */
#include "SettingsFile.h"

#include "CliError.h"
#include "OptionSyntax.h"
#include "ParamTable.h"
#include "mapping/TruncateToInt32.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <vector>

namespace ornavel::cli {

namespace {
    using nlohmann::json;

    constexpr const char* kFormatName = "ornavel-settings";

    // Builds messages such as: look.json: "size" must be a number. Callers rely on it never
    // returning, because the code after each check uses the value without testing it again.
    [[noreturn]] void Refuse(const std::string& source, const std::string& member, const std::string& why)
    {
        throw InputError(source + ": \"" + member + "\" " + why);
    }

    // Takes 20 as well as 20.5, but not the string "20"; members that also allow text go through
    // TextOrNumber.
    double Number(const json& value, const std::string& source, const std::string& member)
    {
        if (!value.is_number())
            Refuse(source, member, "must be a number");
        return value.get<double>();
    }

    // A value the command line takes as text, as a string or as the number
    // it spells ("fps": 24 or "24", "depth": 16 or "16").
    std::string TextOrNumber(const json& value, const std::string& source, const std::string& member)
    {
        // dump() gives a number's own spelling, 24 becoming "24". A string must go through get
        // instead, since dump() would keep its quotation marks.
        if (value.is_number())
            return value.dump();
        if (!value.is_string())
            Refuse(source, member, "must be a number or a string");
        return value.get<std::string>();
    }

    // A keyframe's frame: a whole number from 0 within int32.
    double Frame(const json& key, const std::string& source, const std::string& member)
    {
        // The integer test comes before get<int64_t>, which would otherwise quietly truncate 12.5
        // to 12. The parser takes 12.0 as floating point, so that is refused too. Every accepted
        // frame fits a double exactly.
        const json* frame = key.contains("frame") ? &key.at("frame") : nullptr;
        if (frame == nullptr || !frame->is_number_integer() || frame->get<int64_t>() < 0
            || frame->get<int64_t>() > std::numeric_limits<int32_t>::max())
            Refuse(source, member,
                "needs a \"frame\", a whole number from 0 to "
                    + std::to_string(std::numeric_limits<int32_t>::max()) + ", in every keyframe");
        return double(frame->get<int64_t>());
    }

    // The members of one object, every one known.
    void OnlyMembers(const json& object, const std::set<std::string>& names, const std::string& source,
        const std::string& member)
    {
        for (const auto& [name, value] : object.items())
            if (names.count(name) == 0)
                Refuse(source, member, "has an unknown member \"" + name + "\"");
    }

    // Keyframes in strictly increasing frames, as the options take them.
    template <typename Key>
    void InOrder(const std::vector<Key>& keys, const std::string& source, const std::string& member)
    {
        // An empty list is refused here, so a track read from a document has at least one key.
        // Equal frames fail like descending ones: 0, 10, 10 is refused at the third key.
        if (keys.empty())
            Refuse(source, member, "needs at least one keyframe");
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i].frame <= keys[i - 1].frame)
                Refuse(source, member, "keyframes must be in strictly increasing frames");
    }

    // An array is read as keyframes and anything else as one constant number, so 20 gives a
    // constant track and [{"frame": 0, "value": 20}] a list with one key.
    minihost::Animated ReadScalar(const json& value, const std::string& source, const std::string& member)
    {
        if (!value.is_array())
            return minihost::Animated(Number(value, source, member));
        std::vector<minihost::Keyframe> keys;
        for (const json& key : value) {
            if (!key.is_object())
                Refuse(source, member, "keyframes must be objects {\"frame\": F, \"value\": V}");
            OnlyMembers(key, { "frame", "value" }, source, member);
            if (!key.contains("value"))
                Refuse(source, member, "needs a \"value\" in every keyframe");
            keys.push_back({ Frame(key, source, member), Number(key.at("value"), source, member) });
        }
        InOrder(keys, source, member);
        return minihost::Animated(std::move(keys));
    }

    // Serves both a constant point and a keyframe, which also carries "frame". It therefore leaves
    // the check for unknown members to ReadPointTrack, which knows which names are allowed.
    minihost::Point ReadPoint(const json& value, const std::string& source, const std::string& member)
    {
        if (!value.is_object() || !value.contains("x") || !value.contains("y"))
            Refuse(source, member, "must be a point {\"x\": X, \"y\": Y} or a list of keyframes");
        return { Number(value.at("x"), source, member), Number(value.at("y"), source, member) };
    }

    minihost::AnimatedPoint ReadPointTrack(
        const json& value, const std::string& source, const std::string& member)
    {
        if (!value.is_array()) {
            // A value that is not an object skips the member check, so that ReadPoint refuses it
            // with the message describing both accepted forms.
            if (value.is_object())
                OnlyMembers(value, { "x", "y" }, source, member);
            return minihost::AnimatedPoint(ReadPoint(value, source, member));
        }
        std::vector<minihost::PointKeyframe> keys;
        for (const json& key : value) {
            if (!key.is_object())
                Refuse(source, member, "keyframes must be objects {\"frame\": F, \"x\": X, \"y\": Y}");
            OnlyMembers(key, { "frame", "x", "y" }, source, member);
            const minihost::Point point = ReadPoint(key, source, member);
            keys.push_back({ Frame(key, source, member), point.x, point.y });
        }
        InOrder(keys, source, member);
        return minihost::AnimatedPoint(std::move(keys));
    }

    json ScalarJson(const minihost::Animated& values)
    {
        if (values.IsConstant())
            return values.keys().front().value;
        json keys = json::array();
        // Frames are written as integers because Frame refuses floating-point ones: a frame kept
        // as a double would be written as 12.0 and could not be read back.
        for (const minihost::Keyframe& key : values.keys())
            keys.push_back({ { "frame", TruncateToInt32(key.frame) }, { "value", key.value } });
        return keys;
    }

    json PointJson(const minihost::AnimatedPoint& center)
    {
        const std::vector<minihost::PointKeyframe> keys = center.keys();
        if (center.IsConstant())
            return { { "x", keys.front().x }, { "y", keys.front().y } };
        json list = json::array();
        for (const minihost::PointKeyframe& key : keys)
            list.push_back({ { "frame", TruncateToInt32(key.frame) }, { "x", key.x }, { "y", key.y } });
        return list;
    }

    // The row's member pointer selects the field of params to fill, and its form selects the
    // reader. Only points and numbers can hold keyframes; an array given for a style or a switch
    // is refused.
    void ReadParam(const minihost::Module& module, const ParamRow& row, const json& value,
        const std::string& source, minihost::EffectParams& params)
    {
        const std::string member = row.member;
        switch (row.form) {
        case ParamForm::Point:
            params.*row.pointTrack = ReadPointTrack(value, source, member);
            return;
        case ParamForm::Number:
            params.*row.track = ReadScalar(value, source, member);
            return;
        // A name or a number ends up as text for ReadStyle, which gets the module's own style
        // names to match against. The result is kept as a constant track, like a numeric
        // parameter.
        case ParamForm::Style: {
            const std::string text = TextOrNumber(value, source, member);
            params.*row.track = minihost::Animated(
                double(ReadStyle(text, source + ": \"" + member + "\"", StyleNames(module, row))));
            return;
        }
        case ParamForm::Switch:
            if (!value.is_boolean())
                Refuse(source, member, "must be true or false");
            params.*row.track = minihost::Animated(value.get<bool>() ? 1.0 : 0.0);
            return;
        }
    }

    // The member as the file writes it; null when params leave it unset.
    json ParamJson(const minihost::Module& module, const ParamRow& row, const minihost::EffectParams& params)
    {
        if (row.form == ParamForm::Point) {
            const auto& track = params.*row.pointTrack;
            return track ? PointJson(*track) : json();
        }
        const auto& track = params.*row.track;
        if (!track)
            return json();
        // ReadParam stores styles and switches as constants, so the first key holds the whole
        // value. A style goes back to its name, and a switch is true for any value but zero.
        switch (row.form) {
        case ParamForm::Style:
            return StyleName(module, row, TruncateToInt32(track->keys().front().value));
        case ParamForm::Switch:
            return track->keys().front().value != 0.0;
        default:
            return ScalarJson(*track);
        }
    }
} // namespace

void ReadSettings(
    const json& document, const std::string& source, const minihost::Module& module, RenderOptions& options)
{
    if (!document.is_object())
        throw InputError(source + ": settings must be a JSON object");
    std::set<std::string> known { "format", "version", "fps", "shutterAngle", "shutterPhase", "depth" };
    for (const ParamRow& row : kParamRows)
        known.insert(row.member);
    OnlyMembers(document, known, source, "settings");
    // "format" may be absent but must match when present, while "version" is required. Both are
    // settled before the first value is stored in options.
    if (document.contains("format") && document.at("format") != kFormatName)
        Refuse(source, "format", std::string("must be \"") + kFormatName + "\"");
    if (!document.contains("version") || !document.at("version").is_number_integer())
        Refuse(source, "version", "must be given, a whole number");
    if (document.at("version").get<int64_t>() != kSettingsVersion)
        Refuse(source, "version",
            "is " + document.at("version").dump() + "; this renderer reads version "
                + std::to_string(kSettingsVersion));

    // Null here means the member is absent and its option stays as it was. A member written as
    // JSON null is present, so it reaches its reader and is refused.
    const auto member = [&](const char* name) -> const json* {
        return document.contains(name) ? &document.at(name) : nullptr;
    };
    // Values are stored as they are read, in table order. If a later member is refused, the
    // earlier ones are already in options.
    for (const ParamRow& row : kParamRows)
        if (const json* value = member(row.member))
            ReadParam(module, row, *value, source, options.params);

    minihost::RenderSettings& settings = options.settings;
    if (const json* value = member("fps")) {
        const IntegerPair fps = ReadFrameRate(TextOrNumber(*value, source, "fps"), source + ": \"fps\"");
        settings.fpsNum = fps.first;
        settings.fpsDen = static_cast<uint32_t>(fps.second);
        // Marks the rate as chosen by the user rather than left to the input; WriteSettings writes
        // "fps" only when this is set.
        options.fpsGiven = true;
    }
    if (const json* value = member("shutterAngle"))
        settings.shutterAngle = Number(*value, source, "shutterAngle");
    if (const json* value = member("shutterPhase"))
        settings.shutterPhase = Number(*value, source, "shutterPhase");
    if (const json* value = member("depth"))
        options.depth = ReadDepth(TextOrNumber(*value, source, "depth"), source + ": \"depth\"");
}

void ReadSettingsFile(const std::string& path, const minihost::Module& module, RenderOptions& options)
{
    // A folder opens as a stream but fails on the first read.
    std::error_code error;
    // With the error code, a failed lookup such as a missing path yields false instead of
    // throwing, and the open below then reports it.
    if (std::filesystem::is_directory(path, error))
        throw InputError("--settings: \"" + path + "\" is a folder, not a settings file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw InputError("--settings: cannot read \"" + path + "\"");
    // Passing false turns off the parser's exceptions. Bad JSON comes back as a discarded value,
    // which is reported as an InputError like other unusable input.
    const json document = json::parse(in, nullptr, false);
    if (document.is_discarded())
        throw InputError("--settings: \"" + path + "\" is not valid JSON");
    ReadSettings(document, path, module, options);
}

json WriteSettings(const RenderOptions& options, const minihost::Module& module)
{
    json document = { { "format", kFormatName }, { "version", kSettingsVersion } };
    // An unset parameter comes back as null and is left out, since ReadSettings would refuse a
    // null member.
    for (const ParamRow& row : kParamRows)
        if (json value = ParamJson(module, row, options.params); !value.is_null())
            document[row.member] = std::move(value);
    const minihost::RenderSettings& settings = options.settings;
    // Written as a fraction, such as 30000/1001, so that both integers survive exactly where a
    // decimal would round.
    if (options.fpsGiven)
        document["fps"] = std::to_string(settings.fpsNum) + "/" + std::to_string(settings.fpsDen);
    document["shutterAngle"] = settings.shutterAngle;
    document["shutterPhase"] = settings.shutterPhase;
    if (options.depth)
        document["depth"] = minihost::DepthName(*options.depth);
    return document;
}

} // namespace ornavel::cli
