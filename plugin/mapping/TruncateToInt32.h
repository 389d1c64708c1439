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
// exact, and NaN and values beyond int32 give INT32_MIN as it does. The
// fraction is taken apart from the whole part rather than left to
// std::round, whose Windows runtime adds one half first and so rounds
// 0.49999999999999994 up; the subtraction is exact for every double.
inline int32_t RoundToInt32(double value)
{
    const double whole = std::trunc(value);
    const double fraction = value - whole;
    if (fraction >= 0.5)
        return TruncateToInt32(whole + 1.0);
    if (fraction <= -0.5)
        return TruncateToInt32(whole - 1.0);
    return TruncateToInt32(whole);
}

} // namespace ornavel
