// How often ornavel-decode says "alive" while it works without writing
// anything else: every 5 s, or a quarter of the silence the renderer allows
// (ORNAVEL_STALL_SECONDS, which the helper inherits) when that is shorter.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace ornavel::decode {

inline std::chrono::duration<double> BeatInterval()
{
    double seconds = 5.0;
    if (const char* text = std::getenv("ORNAVEL_STALL_SECONDS")) {
        char* end = nullptr;
        const double stall = std::strtod(text, &end);
        if (end != text && *end == '\0' && stall > 0.0)
            seconds = std::min(seconds, stall / 4.0);
    }
    return std::chrono::duration<double>(seconds);
}

} // namespace ornavel::decode
