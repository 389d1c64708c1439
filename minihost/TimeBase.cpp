#include "mapping/TruncateToInt32.h"
#include "minihost/MiniHost.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace minihost {

TimeBase MakeTimeBase(int32_t fpsNum, uint32_t fpsDen)
{
    if (fpsNum < 1 || fpsDen < 1)
        throw InputError(
            "frame rate " + std::to_string(fpsNum) + "/" + std::to_string(fpsDen) + " must be positive");
    // The module multiplies the time step by shutter angles of up to 720
    // degrees (131072 in 16.16) in 32 bits: a step of at most 16383 keeps
    // that product in range, and k gives fractional rates a finer clock.
    const int64_t k = std::max<int64_t>(1, std::min<int64_t>(100, 16383 / static_cast<int64_t>(fpsDen)));
    const int64_t scale = k * fpsNum;
    const int64_t step = k * static_cast<int64_t>(fpsDen);
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (scale > kMax || step > kMax)
        throw InputError("frame rate " + std::to_string(fpsNum) + "/" + std::to_string(fpsDen)
            + " does not fit the host's 32-bit time base");
    return TimeBase { static_cast<int32_t>(scale), static_cast<int32_t>(step) };
}

HostFixed ShutterToFixed(double degrees) { return ToFixed16(degrees / 360.0, "shutter"); }

HostFixed ToFixed16(double value, const char* what)
{
    if (!std::isfinite(value) || std::fabs(value) >= 32768.0)
        throw InputError(std::string(what) + ": " + std::to_string(value)
            + " is not a finite number that 16.16 fixed point can hold (|v| < 32768)");
    const double rounded = std::round(value * 65536.0); // half away from zero
    if (rounded > static_cast<double>(std::numeric_limits<int32_t>::max()))
        throw InputError(std::string(what) + ": " + std::to_string(value) + " rounds past 16.16 fixed point");
    return ornavel::TruncateToInt32(rounded);
}

} // namespace minihost
