/*
 * Builds test arguments from the fuzzer's bytes. Each function first spends a tag byte choosing
 * between the caller's sane value and something harsher, so how much input is used depends on the
 * tag.
 */
#include "FuzzInput.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace ornavel::fuzz {

namespace {

    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

    // Zero, signs, the 16.16 one and its neighbours, the ends of the range,
    // the effect's own constants (styles, the long-path threshold, error
    // codes) and the pixel-format codes.
    constexpr int32_t kInterestingInts[] = { 0, 1, -1, 2, -2, 3, 9, 10, 446, 0x7FFF, 0x8000, 0xFFFF, 65536,
        -65536, 0x10001, 20 * 65536, 1000 * 65536, 0x7FFF0000, kMin, kMin + 1, kMax, kMax - 1, 4, 516,
        0x62677261, 0x62343661, 0x38323161, 0x66646162 };

    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kInterestingDoubles[] = { std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 0.0,
        -0.0, 1.0, -1.0, -1.5, -3.0, 2147483648.0, -2147483649.0, 1e9, 1e300, -1e300,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 446.0, 21.2 };

    // TakeDimension returns one of these or the caller's value, never a raw word, which keeps
    // sizes bounded while still covering zero.
    constexpr int32_t kDimensions[] = { 0, 1, 2, 3, 5, 8, 17, 64, 257, 1000, 4096 };

    template <typename T, size_t N> T Pick(FuzzInput& in, const T (&table)[N])
    {
        // The remainder keeps the index inside the table; one byte can reach at most 256 entries.
        return table[TakeByte(in) % N];
    }

} // namespace

int32_t TakeInt(FuzzInput& in, int32_t sane)
{
    // Two of the four remainders fall to the default, so raw words come up twice as often as
    // either other choice.
    switch (TakeByte(in) % 4) {
    case 0:
        return sane;
    case 1:
        return Pick(in, kInterestingInts);
    default:
        return static_cast<int32_t>(TakeWord(in));
    }
}

double TakeDouble(FuzzInput& in, double sane)
{
    switch (TakeByte(in) % 4) {
    case 0:
        return sane;
    case 1:
        return Pick(in, kInterestingDoubles);
    default: {
        const uint64_t bits = TakeWord(in) | (static_cast<uint64_t>(TakeWord(in)) << 32);
        double value;
        // Copying the bits lets NaNs, infinities and denormals through.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    }
}

int32_t TakeDimension(FuzzInput& in, int32_t sane)
{
    const uint8_t tag = TakeByte(in);
    if (tag % 2 == 0)
        return sane;
    // The low bit has already chosen this branch, so the remaining bits pick the entry: tag 17
    // gives 8, which is 257.
    return kDimensions[(tag / 2) % std::size(kDimensions)];
}

} // namespace ornavel::fuzz
