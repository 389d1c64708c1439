/*
 * Turns the text of command-line options into numbers, pairs, rectangles, choices and keyframe
 * tracks, or throws InputError naming the option. The small readers in the unnamed namespace
 * answer nullopt for text they cannot take, and their callers pass the whole text or word to
 * Refuse, which says what was expected. Values that read well but make no sense together, such as
 * a range that runs backwards, get messages of their own. Nothing is kept between calls, so the
 * order of calls does not matter.
 */
#include "OptionSyntax.h"

#include "CliError.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ornavel::cli {

namespace {
    // Being noreturn, it lets callers use a value right after the check, and lets ReadDepth and
    // ReadProtocol end without a return.
    [[noreturn]] void Refuse(std::string_view option, std::string_view text, const char* expected)
    {
        throw InputError(
            std::string(option) + ": cannot read \"" + std::string(text) + "\" (expected " + expected + ")");
    }

    // Checks the range before narrowing, so "2147483648" is refused and does not wrap around.
    // Callers choose low: 1 for pairs, 0 for frames, the smallest int32_t for rectangle edges.
    std::optional<int32_t> ReadInt32(std::string_view text, int64_t low)
    {
        const auto value = ReadInteger(text);
        if (!value || *value < low || *value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return static_cast<int32_t>(*value);
    }

    // What a missing second number stands for: a ratio "24" becomes 24/1, a downsample factor "2"
    // becomes 2,2.
    enum class Alone { SecondIsOne, SecondIsFirst };

    // "A" or "A<separator>B" with whole numbers of at least 1.
    IntegerPair ReadPositivePair(
        std::string_view text, std::string_view option, char separator, const char* expected, Alone alone)
    {
        const auto parts = SplitAt(text, separator);
        if (parts.size() > 2)
            Refuse(option, text, expected);
        const auto first = ReadInt32(parts[0], 1);
        const auto second = parts.size() == 2 ? ReadInt32(parts[1], 1)
            : alone == Alone::SecondIsFirst   ? first
                                              : std::optional<int32_t>(1);
        if (!first || !second)
            Refuse(option, text, expected);
        return { *first, *second };
    }

    // "Fish Head", "fish-head" and "FISHHEAD" all become "fishhead".
    std::string Folded(std::string_view name)
    {
        std::string folded;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold for non-ASCII bytes.
        for (char c : name)
            if (c != ' ' && c != '-' && c != '_')
                folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        return folded;
    }

    // Gives a plain number the same shape as ReadPoint, so that ParseTrack can take either as its
    // Read.
    std::optional<double> ReadScalar(std::string_view text) { return ReadDouble(text); }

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

    // The shared grammar of both kinds of track; Read turns a value's text
    // into a value, Make builds a keyframe from a frame and a value.
    template <typename Key, typename Read, typename Make>
    std::vector<Key> ParseTrack(
        std::string_view text, std::string_view option, const char* expected, Read read, Make make)
    {
        text = TrimBlanks(text);
        std::vector<Key> keys;
        // One colon anywhere makes the whole text a keyframe list. Without any, it is a single
        // value, stored as a keyframe at frame 0.
        if (text.find(':') == std::string_view::npos) {
            const auto value = read(text);
            if (!value)
                Refuse(option, text, expected);
            keys.push_back(make(0, *value));
            return keys;
        }
        // Lies below every valid frame, so that a first keyframe at frame 0 passes the order
        // check.
        int32_t lastFrame = -1;
        for (std::string_view word : SplitWords(text)) {
            // Once the text is a list, each word needs its own colon: "0:1 5" is refused at "5".
            const size_t colon = word.find(':');
            if (colon == std::string_view::npos)
                Refuse(option, word, expected);
            const auto frame = ReadInteger(word.substr(0, colon));
            const auto value = read(word.substr(colon + 1));
            // The frame is checked against the int32_t range before the cast below.
            if (!frame || !value || *frame < 0 || *frame > std::numeric_limits<int32_t>::max())
                Refuse(option, word, expected);
            const auto frameNumber = static_cast<int32_t>(*frame);
            // Equal frames are refused too: in "0:1 10:2 10:3" the third word fails, as 10 does
            // not come after 10.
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

IntegerPair ReadFrameRange(std::string_view text, std::string_view option)
{
    const auto parts = SplitAt(text, '-');
    const char* expected = "FIRST-LAST, e.g. 0-47";
    if (parts.size() != 2)
        Refuse(option, text, expected);
    const auto first = ReadInt32(parts[0], 0);
    const auto last = ReadInt32(parts[1], 0);
    if (!first || !last)
        Refuse(option, text, expected);
    // Equal ends are allowed, so "5-5" is a range of a single frame.
    if (*first > *last)
        throw InputError(std::string(option) + ": the first frame " + std::to_string(*first)
            + " comes after the last " + std::to_string(*last));
    return { *first, *last };
}

IntegerPair ReadRatio(std::string_view text, std::string_view option)
{
    return ReadPositivePair(
        text, option, '/', "N or N/D with positive whole numbers, e.g. 24 or 30000/1001", Alone::SecondIsOne);
}

IntegerPair ReadFrameRate(std::string_view text, std::string_view option)
{
    const char* expected = "N, N/D or a decimal, e.g. 24, 30000/1001 or 29.97";
    // Whole numbers and fractions keep their exact terms, so "30000/1001" does not pass through a
    // double. "0" also goes this way and is refused there, as both terms must be at least 1.
    if (text.find('/') != std::string_view::npos || ReadInteger(text))
        return ReadPositivePair(text, option, '/', expected, Alone::SecondIsOne);
    const auto value = ReadDouble(text);
    // Both bounds are themselves allowed, and are checked before the value is turned into a
    // fraction.
    if (!value || *value < 0.001 || *value > 1000000.0)
        Refuse(option, text, expected);
    return RateFraction(*value);
}

IntegerPair ReadDownsample(std::string_view text, std::string_view option)
{
    return ReadPositivePair(
        text, option, ',', "N or NX,NY with whole factors of at least 1", Alone::SecondIsFirst);
}

HostRect ReadRect(std::string_view text, std::string_view option)
{
    const auto parts = SplitAt(text, ',');
    const char* expected = "L,T,R,B in whole pixels";
    if (parts.size() != 4)
        Refuse(option, text, expected);
    int32_t values[4];
    for (size_t i = 0; i < 4; ++i) {
        // Edges may be negative, unlike the numbers of the other options here that use ReadInt32.
        const auto value = ReadInt32(parts[i], std::numeric_limits<int32_t>::min());
        if (!value)
            Refuse(option, text, expected);
        values[i] = *value;
    }
    const HostRect rect { values[0], values[1], values[2], values[3] };
    // Equal edges pass, so a rectangle of no width or height, such as "0,0,0,0", is accepted.
    if (rect.left > rect.right || rect.top > rect.bottom)
        throw InputError(std::string(option) + ": \"" + std::string(text)
            + "\" has its right edge left of its left edge or its bottom above its top");
    return rect;
}

int32_t ReadStyle(std::string_view text, std::string_view option, const std::vector<std::string>& choices)
{
    const auto count = static_cast<int32_t>(choices.size());
    // A number is tried first and is final: one out of range is reported as such and not looked up
    // as a name. Styles count from 1, so "1" is choices[0].
    if (const auto number = ReadInteger(text)) {
        if (*number >= 1 && *number <= count)
            return static_cast<int32_t>(*number);
        throw InputError(std::string(option) + ": style number " + std::string(text)
            + " is outside the valid range 1 to " + std::to_string(count));
    }
    // Both sides are folded before they are compared; if two choices fold to the same text, the
    // earlier one wins.
    const std::string wanted = Folded(text);
    for (int32_t style = 1; style <= count; ++style)
        if (Folded(choices[static_cast<size_t>(style - 1)]) == wanted)
            return style;
    throw InputError(std::string(option) + ": unknown style \"" + std::string(text) + "\" (one of "
        + JoinedList(choices, ", ") + ", or 1 to " + std::to_string(count) + ")");
}

Depth ReadDepth(std::string_view text, std::string_view option)
{
    // Either the name or the bit count of a table entry will do. The match is exact, so case and
    // blanks count.
    for (const minihost::DepthInfo& info : minihost::kDepths)
        if (text == info.name || text == std::to_string(info.bits))
            return info.depth;
    Refuse(option, text, "8, 16 or float");
}

minihost::Protocol ReadProtocol(std::string_view text, std::string_view option)
{
    if (text == "smart")
        return minihost::Protocol::Smart;
    if (text == "classic")
        return minihost::Protocol::Classic;
    Refuse(option, text, "smart or classic");
}

minihost::Animated ParseScalarTrack(std::string_view text, std::string_view option)
{
    using minihost::Keyframe;
    auto keys = ParseTrack<Keyframe>(
        text, option, "a number V or keyframes \"F:V F:V ...\"", ReadScalar, [](int32_t frame, double value) {
            return Keyframe { double(frame), value };
        });
    // A single keyframe means a constant, so "5:2" gives the same result as "2" and its frame
    // number is dropped.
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
    // As with scalars, one keyframe becomes a fixed point: "10:3,4" is the same as "3,4".
    if (keys.size() == 1)
        return minihost::AnimatedPoint(minihost::Point { keys.front().x, keys.front().y });
    return minihost::AnimatedPoint(std::move(keys));
}

} // namespace ornavel::cli
