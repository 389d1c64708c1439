/*
 * Turns the text of an option into an animated number or point. Both public functions hand
 * ParseTrack a reader for one value and a maker for one keyframe, so the grammar and its checks
 * are shared. Text without a colon is a constant; otherwise it is a row of F:value words with
 * rising frame numbers. Text that does not fit ends in an InputError naming the option.
 */
#include "Keyframes.h"

#include "CliError.h"
#include "TextNumbers.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ornavel::cli {

namespace {
    std::optional<double> ReadScalar(std::string_view text) { return ReadDouble(text); }

    // Needs exactly two parts, so "1,2,3" is refused like "1".
    std::optional<minihost::Point> ReadPoint(std::string_view text)
    {
        const auto parts = SplitAt(text, ',');
        if (parts.size() != 2)
            return std::nullopt;
        const auto x = ReadDouble(parts[0]);
        const auto y = ReadDouble(parts[1]);
        if (!x || !y)
            return std::nullopt;
        return minihost::Point { *x, *y };
    }

    // Does not return, so callers may read their optionals right after the check.
    [[noreturn]] void Refuse(std::string_view option, std::string_view piece, const char* expected)
    {
        throw InputError(
            std::string(option) + ": cannot read \"" + std::string(piece) + "\" (expected " + expected + ")");
    }

    // The shared grammar of both kinds of track; Read turns a value's text
    // into a value, Make builds a keyframe from a frame and a value.
    template <typename Key, typename Read, typename Make>
    std::vector<Key> ParseTrack(
        std::string_view text, std::string_view option, const char* expected, Read read, Make make)
    {
        text = TrimBlanks(text);
        std::vector<Key> keys;
        // A constant becomes a single keyframe at frame 0, which the callers turn back into a
        // plain value.
        if (text.find(':') == std::string_view::npos) {
            const auto value = read(text);
            if (!value)
                Refuse(option, text, expected);
            keys.push_back(make(0, *value));
            return keys;
        }
        // One below the lowest frame allowed, so that a first keyframe at 0 passes the order test.
        int32_t lastFrame = -1;
        for (std::string_view word : SplitWords(text)) {
            const size_t colon = word.find(':');
            if (colon == std::string_view::npos)
                Refuse(option, word, expected);
            const auto frame = ReadInteger(word.substr(0, colon));
            const auto value = read(word.substr(colon + 1));
            // The upper limit is tested before the cast to int32_t, which could otherwise change
            // the number.
            if (!frame || !value || *frame < 0 || *frame > std::numeric_limits<int32_t>::max())
                Refuse(option, word, expected);
            const auto frameNumber = static_cast<int32_t>(*frame);
            // Equal frames are refused too: "0:1 0:2" fails at its second word.
            if (frameNumber <= lastFrame)
                throw InputError(std::string(option) + ": keyframe \"" + std::string(word)
                    + "\" must come after frame " + std::to_string(lastFrame)
                    + " (frames strictly increasing)");
            keys.push_back(make(frameNumber, *value));
            lastFrame = frameNumber;
        }
        return keys;
    }
} // namespace

minihost::Animated ParseScalarTrack(std::string_view text, std::string_view option)
{
    using minihost::Keyframe;
    auto keys = ParseTrack<Keyframe>(
        text, option, "a number V or keyframes \"F:V F:V ...\"", ReadScalar, [](int32_t frame, double value) {
            return Keyframe { double(frame), value };
        });
    // A single keyframe holds one value throughout, so its frame is dropped: "24:5" gives the same
    // as "5".
    if (keys.size() == 1)
        return minihost::Animated(keys.front().value);
    return minihost::Animated(std::move(keys));
}

minihost::AnimatedPoint ParsePointTrack(std::string_view text, std::string_view option)
{
    using minihost::PointKeyframe;
    auto keys = ParseTrack<PointKeyframe>(text, option, "a point X,Y or keyframes \"F:X,Y F:X,Y ...\"",
        ReadPoint, [](int32_t frame, minihost::Point value) {
            return PointKeyframe { double(frame), value.x, value.y };
        });
    // As for numbers, a single keyframe becomes a constant point.
    if (keys.size() == 1)
        return minihost::AnimatedPoint(minihost::Point { keys.front().x, keys.front().y });
    return minihost::AnimatedPoint(std::move(keys));
}

} // namespace ornavel::cli
