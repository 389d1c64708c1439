// SMPTE timecodes as movies tag them ("01:00:00:00", "00:59:59;28"): read,
// and counted forward by frames, so that a render of a part of a movie
// starts at the timecode of its first frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ornavel::cli {

struct TimecodeFields {
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    // Written with ";" (or "." or ",") before the frames: drop-frame, which
    // skips frame numbers 0 and 1 (0 to 3 at 60 fps) at the start of every
    // minute but each tenth, so that 30000/1001 fps keeps to the clock.
    bool dropFrame = false;
};

// HH:MM:SS:FF with two or more digits an hour and two for each other field,
// minutes and seconds below 60; none for anything else.
std::optional<TimecodeFields> ReadTimecodeText(const std::string& text);

// The timecode `frames` frames after `timecode` in a movie of rateNum /
// rateDen fps: it counts whole frames at the rate rounded (25, 30 for
// 30000/1001), drop-frame only at 30000/1001 and 60000/1001, and wraps past
// 24 hours. Empty when the timecode cannot be read or names a frame number
// the rounded rate does not hold.
std::string TimecodeAfter(const std::string& timecode, int64_t frames, int32_t rateNum, uint32_t rateDen);

} // namespace ornavel::cli
