// 32-bit signed arithmetic that wraps as two's complement, as the host's own
// arithmetic on times and world origins does, without signed overflow.
#pragma once

#include <cstdint>

namespace ornavel {

// The conversion of an out-of-range value to int32_t is modular (C++20).
constexpr int32_t WrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t WrappingSubtract(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t WrappingMultiply(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<int64_t>(a) * static_cast<int64_t>(b));
}

} // namespace ornavel
