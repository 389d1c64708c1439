#include "RateFraction.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ornavel::cli {

IntegerPair RateFraction(double framesPerSecond)
{
    const double fps = std::clamp(framesPerSecond, 0.001, 1000000.0);
    // n * 1000 / 1001 for a whole n: 24 -> 23.976..., 30 -> 29.97...
    const double thousands = std::round(fps * 1.001);
    if (thousands >= 1.0 && std::abs(fps - thousands * 1000.0 / 1001.0) < 0.005
        && std::abs(fps - thousands) >= 0.001)
        return { static_cast<int32_t>(thousands * 1000.0), 1001 };
    const auto num = static_cast<int64_t>(std::llround(fps * 1000.0));
    const int64_t common = std::gcd(num, int64_t(1000));
    return { static_cast<int32_t>(num / common), static_cast<int32_t>(1000 / common) };
}

} // namespace ornavel::cli
