// The fuzz input read front to back as the host's answers. Every reader
// returns its sane value for a zero byte and once the input is used up, so
// an empty input is an honest host and every mutation makes one answer
// hostile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ornavel::fuzz {

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

inline uint8_t TakeByte(FuzzInput& in) { return in.at < in.size ? in.data[in.at++] : 0; }

inline uint32_t TakeWord(FuzzInput& in)
{
    uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8)
        word |= static_cast<uint32_t>(TakeByte(in)) << shift;
    return word;
}

// A 32-bit answer: a tag byte picks the sane value, one of the values that
// break arithmetic most often, or any word at all.
int32_t TakeInt(FuzzInput& in, int32_t sane);

// A double answer of a host function: the sane value, a value that is not a
// usable number or is out of every range, or any 64 bits at all.
double TakeDouble(FuzzInput& in, double sane);

// Which records or functions a host leaves out, a bit each: mostly none.
inline uint8_t TakeMask(FuzzInput& in) { return TakeByte(in) % 4 == 3 ? TakeByte(in) : 0; }

// A size in pixels: mostly small, sometimes 0, 1, odd or large.
int32_t TakeDimension(FuzzInput& in, int32_t sane);

} // namespace ornavel::fuzz
