// The one conversion from double to a 32-bit integer that the module, the
// renderer and the filters use, and its rounding form.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ornavel {

// Truncates toward zero. NaN and values whose truncation does not fit in
// int32 give INT32_MIN, which is what the x86-64 truncating conversion
// yields, so results are the same everywhere and no input is undefined.
inline int32_t TruncateToInt32(double value)
{
#if defined(__SSE2__)
    // The processor's own truncating conversion is defined for every input
    // and gives exactly this: one instruction on the per-pixel path.
    return _mm_cvttsd_si32(_mm_set_sd(value));
#else
    // Both bounds are exact doubles; the comparison is false for NaN.
    if (value > -2147483649.0 && value < 2147483648.0)
        return static_cast<int32_t>(value);
    return std::numeric_limits<int32_t>::min();
#endif
}

// Rounds half away from zero (as std::lround does) and converts through
// TruncateToInt32: the rounded value is a whole number, so the truncation is
// exact, and NaN and values beyond int32 give INT32_MIN as it does.
inline int32_t RoundToInt32(double value) { return TruncateToInt32(std::round(value)); }

} // namespace ornavel
