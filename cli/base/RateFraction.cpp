/*
 * Turns a rate into a reduced fraction, trying the 1001 family first and falling back to
 * thousandths.
 */
#include "RateFraction.h"

#include "mapping/TruncateToInt32.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ornavel::cli {

IntegerPair RateFraction(double framesPerSecond)
{
    const double fps = std::clamp(framesPerSecond, 0.001, 1000000.0);
    // n * 1000 / 1001 for a whole n: 24 -> 23.976..., 30 -> 29.97...
    const double thousands = std::round(fps * 1.001);
    // 23.976 rounds to 24, and 24000/1001 lies within 0.005 of it. The last test keeps whole rates
    // whole: 2 is only 0.002 from 2000/1001 but stays 2/1.
    if (thousands >= 1.0 && std::abs(fps - thousands * 1000.0 / 1001.0) < 0.005
        && std::abs(fps - thousands) >= 0.001)
        return { TruncateToInt32(thousands * 1000.0), 1001 };
    // At most 10^9: within int32.
    const int32_t num = RoundToInt32(fps * 1000.0);
    // 12.5 gives 12500 with the common divisor 500, so 25/2.
    const int32_t common = std::gcd(num, 1000);
    return { num / common, 1000 / common };
}

} // namespace ornavel::cli
