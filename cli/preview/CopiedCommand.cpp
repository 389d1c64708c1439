#include "CopiedCommand.h"

#include "OptionSyntax.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <vector>

namespace ornavel::cli {

namespace {
    // The shortest text that reads back as the same double.
    std::string Exact(double value)
    {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    }

    std::string Frame(double frame) { return std::to_string(static_cast<int64_t>(frame)); }

    std::string Track(const minihost::Animated& values)
    {
        if (values.IsConstant())
            return Exact(values.keys().front().value);
        std::string text;
        for (const minihost::Keyframe& key : values.keys())
            text.append(text.empty() ? "" : " ")
                .append(Frame(key.frame))
                .append(":")
                .append(Exact(key.value));
        return text;
    }

    std::string Track(const minihost::AnimatedPoint& center)
    {
        const std::vector<minihost::PointKeyframe> keys = center.keys();
        if (center.IsConstant())
            return Exact(keys.front().x) + "," + Exact(keys.front().y);
        std::string text;
        for (const minihost::PointKeyframe& key : keys)
            text.append(text.empty() ? "" : " ")
                .append(Frame(key.frame))
                .append(":")
                .append(Exact(key.x))
                .append(",")
                .append(Exact(key.y));
        return text;
    }

    // Whether text is UTF-8, as JSON text must be: the JSON library's check.
    bool IsUtf8(const std::string& text)
    {
        try {
            (void)nlohmann::json(text).dump();
            return true;
        } catch (const nlohmann::json::type_error&) {
            return false;
        }
    }

    bool Plain(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("_./,:=+-@%").find(c) != std::string_view::npos;
    }
} // namespace

std::string ShellWord(const std::string& text)
{
    bool plain = !text.empty();
    for (char c : text)
        plain = plain && Plain(c);
    if (plain)
        return text;
    if (!IsUtf8(text)) {
        // A name in another encoding goes byte for byte, in the shell's
        // $'...' with \xHH escapes, since the page gets the command as text.
        std::string quoted = "$'";
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 || byte < 0x20 || byte == 0x7f || c == '\'' || c == '\\') {
                static const char digits[] = "0123456789abcdef";
                quoted += { '\\', 'x', digits[byte >> 4], digits[byte & 15] };
            } else {
                quoted += c;
            }
        }
        return quoted + "'";
    }
    std::string quoted = "'";
    for (char c : text)
        quoted.append(c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1));
    return quoted + "'";
}

std::string CopiedCommand(const RenderOptions& look, int32_t frame)
{
    std::string command = "ornavel render";
    const auto add = [&](const char* option, const std::string& value) {
        command.append(" ").append(option).append(" ").append(ShellWord(value));
    };
    if (!look.inputPath.empty())
        add("-i", look.inputPath);
    add("-o", "out.png");
    add("--frame", std::to_string(frame));
    const minihost::EffectParams& params = look.params;
    if (params.center)
        add("--center", Track(*params.center));
    if (params.size)
        add("--size", Track(*params.size));
    if (params.mirroring)
        add("--mirroring",
            std::string(MirroringName(static_cast<int32_t>(params.mirroring->keys().front().value))));
    if (params.rotation)
        add("--rotation", Track(*params.rotation));
    if (params.floating && params.floating->keys().front().value != 0.0)
        command += " --floating";
    const minihost::RenderSettings& settings = look.settings;
    if (look.fpsGiven) {
        std::string fps = std::to_string(settings.fpsNum);
        if (settings.fpsDen != 1)
            fps.append("/").append(std::to_string(settings.fpsDen));
        add("--fps", fps);
    }
    add("--shutter-angle", Exact(settings.shutterAngle));
    add("--shutter-phase", Exact(settings.shutterPhase));
    if (look.depth)
        add("--depth", minihost::DepthName(*look.depth));
    if (!look.pluginPath.empty())
        add("--plugin", look.pluginPath);
    return command;
}

} // namespace ornavel::cli
