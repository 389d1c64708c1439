/*
 * Parses timecode text and moves a timecode on by a number of frames. TimecodeAfter reads its text
 * through ReadTimecodeText, turns the fields into a count of frames since midnight, adds to it and
 * formats the result. For drop-frame, the skipped numbers are taken out before the addition and
 * put back after it. Both functions report failure by an empty result.
 */
#include "Timecode.h"

#include "TextHelpers.h"

#include <cstdio>

namespace ornavel::cli {

namespace {
    // Accepts nothing but digits, so no sign or blank gets through. Callers pass at most five,
    // which cannot overflow.
    std::optional<int32_t> Digits(const std::string& text, size_t from, size_t count)
    {
        if (from + count > text.size())
            return std::nullopt;
        int32_t value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    }
} // namespace

std::optional<TimecodeFields> ReadTimecodeText(const std::string& text)
{
    const std::string trimmed(TrimBlanks(text));
    // Hours take what is left before the last three fields.
    if (trimmed.size() < 11 || trimmed.size() > 14)
        return std::nullopt;
    // The nine characters are ":MM:SS:FF". "01:02:03:04" has 11, so two hour digits, and its last
    // separator is at index 8.
    const size_t hourDigits = trimmed.size() - 9;
    const char last = trimmed[hourDigits + 6];
    if (trimmed[hourDigits] != ':' || trimmed[hourDigits + 3] != ':'
        || (last != ':' && last != ';' && last != '.' && last != ','))
        return std::nullopt;
    const auto hours = Digits(trimmed, 0, hourDigits);
    const auto minutes = Digits(trimmed, hourDigits + 1, 2);
    const auto seconds = Digits(trimmed, hourDigits + 4, 2);
    const auto frames = Digits(trimmed, hourDigits + 7, 2);
    // Frames have no upper limit here because the rate is unknown; TimecodeAfter checks them
    // against it.
    if (!hours || !minutes || !seconds || !frames || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    return TimecodeFields { *hours, *minutes, *seconds, *frames, last != ':' };
}

std::string TimecodeAfter(const std::string& timecode, int64_t frames, int32_t rateNum, uint32_t rateDen)
{
    const std::optional<TimecodeFields> fields = ReadTimecodeText(timecode);
    if (!fields || rateNum <= 0 || rateDen == 0 || frames < 0)
        return {};
    // The rounded rate, half up: 30000/1001 counts 30 frames a second.
    const int64_t base = (int64_t(rateNum) * 2 + rateDen) / (int64_t(rateDen) * 2);
    if (base < 1 || base > 999 || fields->frames >= base)
        return {};
    // At other rates a drop-frame separator is read but ignored, and the result is written with
    // ':'.
    const bool drop = fields->dropFrame && rateDen == 1001 && (base == 30 || base == 60);
    const int64_t dropped = drop ? base / 15 : 0; // numbers skipped a minute
    // Nine minutes in ten skip numbers: at base 30 a day has 2592000 - 2 * 1296 = 2589408 frames.
    const int64_t day = base * 86400 - dropped * 24 * 6 * 9;
    if (drop && fields->seconds == 0 && fields->minutes % 10 != 0 && fields->frames < dropped)
        return {}; // a number drop-frame skips
    const int64_t minutes = int64_t(fields->hours) * 60 + fields->minutes;
    // 00:01:00;02 at base 30 is 1800 + 2 - 2 = 1800.
    int64_t number
        = (minutes * 60 + fields->seconds) * base + fields->frames - dropped * (minutes - minutes / 10);
    // Wraps at midnight; reducing frames first keeps the sum from overflowing.
    number = (number + frames % day) % day;
    if (drop) {
        // Back from the frame count to the numbers the timecode shows.
        const int64_t tenMinutes = base * 600 - dropped * 9;
        const int64_t minute = base * 60 - dropped;
        const int64_t tens = number / tenMinutes;
        const int64_t rest = number % tenMinutes;
        // The first minute of each ten skips nothing, hence rest - dropped. At base 30, 1799 stays
        // 00:00:59;29, while 1800 gains 2 and becomes 00:01:00;02.
        number += dropped * 9 * tens + (rest > dropped ? dropped * ((rest - dropped) / minute) : 0);
    }
    const int64_t seconds = number / base;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(seconds / 3600),
        static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60), drop ? ';' : ':',
        static_cast<long long>(number % base));
    return text;
}

} // namespace ornavel::cli
