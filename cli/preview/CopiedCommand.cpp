/*
 * Turns the options of a preview into the words of a render command, and those words into one line
 * for a shell. RenderArguments builds raw, unquoted words, so they can serve as process arguments
 * as they are; RenderCommandText quotes each through ShellWord when text is wanted. ClipFramesOf
 * and ClipArguments work out the frame words for a clip, and DefaultOutputPath the file to write
 * to. Nothing here keeps state between calls.
 */
#include "CopiedCommand.h"

#include "OutputName.h"
#include "ParamTable.h"
#include "mapping/TruncateToInt32.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

namespace ornavel::cli {

namespace {
    // The shortest text that reads back as the same double.
    std::string Exact(double value)
    {
        // The shortest form of a double takes at most 24 characters, as in
        // -2.2250738585072014e-308, so the buffer cannot run out. to_chars writes no terminating
        // null, hence the end taken from result.ptr.
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    }

    std::string Frame(double frame) { return std::to_string(TruncateToInt32(frame)); }

    // A constant track becomes the bare value, such as 1.5; a keyed one becomes frame:value pairs
    // split by spaces, such as 0:1.5 24:3, which ShellWord later quotes because of the spaces.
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
        // dump throws type_error on invalid UTF-8 under its default strict error handling, so the
        // exception is the answer; the text it makes is discarded.
        try {
            (void)nlohmann::json(text).dump();
            return true;
        } catch (const nlohmann::json::type_error&) {
            return false;
        }
    }

    // The parameter as options, when params set it: a switch only when it is
    // not at the module's default.
    template <typename Add>
    void AddParam(const minihost::Module& module, const ParamRow& row, const minihost::EffectParams& params,
        const Add& add, std::vector<std::string>& words)
    {
        if (row.form == ParamForm::Point) {
            if (const auto& track = params.*row.pointTrack)
                add(row.option, Track(*track));
            return;
        }
        const auto& track = params.*row.track;
        if (!track)
            return;
        // Styles and switches are written from the first key alone; later keys matter only to the
        // default case.
        const double first = track->keys().front().value;
        switch (row.form) {
        case ParamForm::Style:
            add(row.option, StyleName(module, row, TruncateToInt32(first)));
            break;
        case ParamForm::Switch:
            // With a default of on, a value of 0 adds offOption and a value of 1 adds nothing.
            if ((first != 0.0) != SwitchDefault(module, row))
                words.push_back(first != 0.0 ? row.option : row.offOption);
            break;
        default:
            add(row.option, Track(*track));
            break;
        }
    }

    // Lists what may stay bare, so anything else, such as a space, ~, * or a byte above 0x7f,
    // makes ShellWord quote the word.
    bool Plain(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("_./,:=+-@%").find(c) != std::string_view::npos;
    }
} // namespace

std::string ShellWord(const std::string& text)
{
    // An empty text must come out as '' or the shell would drop the word, and the option before it
    // would take the next one as its value.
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
            // char may be signed, so the range tests and the digit lookups need the unsigned
            // value: 0xe9 gives digits 14 and 9, written \xe9.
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
    // No escape works inside single quotes, so a quote closes the string, adds an escaped quote
    // and opens it again: it's becomes 'it'\''s'.
    for (char c : text)
        quoted.append(c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1));
    return quoted + "'";
}

std::vector<std::string> RenderArguments(const RenderOptions& look, const minihost::Module& module,
    const std::string& output, const std::vector<std::string>& frames)
{
    std::vector<std::string> words;
    const auto add = [&](const char* option, const std::string& value) {
        words.push_back(option);
        words.push_back(value);
    };
    if (!look.inputPath.empty())
        add("-i", look.inputPath);
    add("-o", output);
    words.insert(words.end(), frames.begin(), frames.end());
    for (const ParamRow& row : kParamRows)
        AddParam(module, row, look.params, add, words);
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
    return words;
}

std::string RenderCommandText(const std::vector<std::string>& arguments)
{
    std::string command = "ornavel render";
    for (const std::string& word : arguments)
        command.append(" ").append(ShellWord(word));
    return command;
}

std::vector<std::string> OneFrame(int32_t frame) { return { "--frame", std::to_string(frame) }; }

std::string CopiedCommand(const RenderOptions& look, int32_t frame, const minihost::Module& module)
{
    return RenderCommandText(RenderArguments(look, module, "out.png", OneFrame(frame)));
}

// Keys from 10 to 40 in an input of 0 to 100 give 10 to 40. Keys that all share one frame, or lie
// wholly to one side of the input, give the whole input. first must not exceed last, as std::clamp
// requires.
ClipFrames ClipFramesOf(const minihost::EffectParams& params, int32_t first, int32_t last)
{
    std::optional<double> low, high;
    const auto span = [&](double frame) {
        low = std::min(low.value_or(frame), frame);
        high = std::max(high.value_or(frame), frame);
    };
    for (const std::optional<minihost::Animated>* track : { &params.size, &params.rotation })
        if (*track && !(*track)->IsConstant())
            for (const minihost::Keyframe& key : (*track)->keys())
                span(key.frame);
    if (params.center && !params.center->IsConstant())
        for (const minihost::PointKeyframe& key : params.center->keys())
            span(key.frame);
    // Keys outside the input's frames animate only the part of them inside.
    if (!low || *high <= *low || *high < first || *low > last)
        return { first, last, true };
    // Clamping in double comes first, so keys from -10 to 40.5 in 0 to 100 give 0 and 40.
    const auto clamp
        = [&](double frame) { return TruncateToInt32(std::clamp(frame, double(first), double(last))); };
    const ClipFrames frames { clamp(*low), clamp(*high), false };
    return frames.first == first && frames.last == last ? ClipFrames { first, last, true } : frames;
}

std::vector<std::string> ClipArguments(const ClipFrames& frames)
{
    if (frames.whole)
        return {};
    return { "--frames", std::to_string(frames.first) + "-" + std::to_string(frames.last) };
}

std::string DefaultOutputPath(const std::string& inputPath, bool still)
{
    if (inputPath.empty())
        return still ? "ornavel.png" : "ornavel.mp4";
    const OutputName name = ClassifyOutput(inputPath);
    if (name.kind == OutputKind::Sequence) {
        // "shots/take_%04d.exr": "shots/take-ornavel.mp4".
        std::string stem = name.prefix;
        while (!stem.empty() && std::string_view("._- ").find(stem.back()) != std::string_view::npos)
            stem.pop_back();
        // A name that is all number leaves only the folder, so shots/%04d.exr gives
        // shots/ornavel.mp4 without a leading dash.
        const bool folderOnly = stem.empty() || stem.back() == '/';
        return stem + (folderOnly ? "ornavel.mp4" : "-ornavel.mp4");
    }
    const std::filesystem::path path(inputPath);
    // clip.mov gives clip-ornavel.mov; an input that is not a movie gets .mp4, and a still gets
    // .png in either case.
    const std::string extension = name.kind == OutputKind::Movie ? path.extension().string() : ".mp4";
    return (path.parent_path() / (path.stem().string() + "-ornavel" + (still ? ".png" : extension))).string();
}

} // namespace ornavel::cli
