// A frame rate in frames per second as a fraction of whole numbers, as the
// option readers and a movie's probe both need it.
#pragma once

#include <cstdint>

namespace ornavel::cli {

struct IntegerPair {
    int32_t first;
    int32_t second;
};

// A rate in frames per second as a fraction: a 1001 rate (23.976 is
// 24000/1001) where it lies within 0.005 of one, otherwise thousandths,
// reduced. At least 1/1000 and at most 1000000.
IntegerPair RateFraction(double framesPerSecond);

} // namespace ornavel::cli
