// The host error code a piece of code throws, for tests of code that reports
// errors by throwing them.
#pragma once

#include <cstdint>
#include <optional>

namespace ornavel::test {

// The thrown 32-bit code, or nothing when body returns normally. Anything
// else thrown passes on.
template <typename Body> std::optional<int32_t> ThrownCode(Body&& body)
{
    try {
        body();
    } catch (int32_t code) {
        return code;
    }
    return std::nullopt;
}

} // namespace ornavel::test
