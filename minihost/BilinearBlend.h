// The bilinear blend of four neighbouring pixels, all four channels at once
// in SSE2 lanes (every x86-64 processor has them). Each lane does exactly the
// arithmetic the sampler promises, so the result is the same to the last bit
// as blending one channel at a time:
//   integer channels, unsigned 64-bit:
//     top = p00 * (65536 - ax) + p10 * ax, bottom = p01 * (65536 - ax) + p11 * ax,
//     value = (top * (65536 - ay) + bottom * ay + 2^31) >> 32;
//   float channels, in double, with a = ax / 65536 and b = ay / 65536:
//     top = p00 * (1 - a) + p10 * a, bottom = p01 * (1 - a) + p11 * a,
//     value = float(top * (1 - b) + bottom * b).
#pragma once

#include "host/HostInterface.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace minihost::bilinear {

// The channels of an integer pixel in four 32-bit lanes: alpha, red, green, blue.
inline __m128i Widen(const Pixel8& p)
{
    int32_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero);
}

inline __m128i Widen(const Pixel16& p)
{
    int64_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    return _mm_unpacklo_epi16(_mm_cvtsi64_si128(bits), _mm_setzero_si128());
}

// The blend in unsigned 64-bit lanes for the channels in the low half of each
// 64-bit lane (the multiply reads only those), the rounding half included.
// A channel is at most 65535, so top and bottom stay below 2^32 and the sum
// below 2^49: no lane overflows.
inline __m128i BlendLowHalves(
    __m128i p00, __m128i p10, __m128i p01, __m128i p11, __m128i wx0, __m128i wx1, __m128i wy0, __m128i wy1)
{
    const __m128i top = _mm_add_epi64(_mm_mul_epu32(p00, wx0), _mm_mul_epu32(p10, wx1));
    const __m128i bottom = _mm_add_epi64(_mm_mul_epu32(p01, wx0), _mm_mul_epu32(p11, wx1));
    const __m128i half = _mm_set1_epi64x(int64_t(1) << 31);
    return _mm_add_epi64(_mm_add_epi64(_mm_mul_epu32(top, wy0), _mm_mul_epu32(bottom, wy1)), half);
}

// The four blended channels of integer pixels in 32-bit lanes.
inline __m128i BlendIntegerLanes(__m128i p00, __m128i p10, __m128i p01, __m128i p11, uint32_t ax, uint32_t ay)
{
    const __m128i wx0 = _mm_set1_epi32(static_cast<int32_t>(65536u - ax));
    const __m128i wx1 = _mm_set1_epi32(static_cast<int32_t>(ax));
    const __m128i wy0 = _mm_set1_epi32(static_cast<int32_t>(65536u - ay));
    const __m128i wy1 = _mm_set1_epi32(static_cast<int32_t>(ay));
    // Alpha and green sit in the low halves; red and blue are moved there.
    const __m128i even = BlendLowHalves(p00, p10, p01, p11, wx0, wx1, wy0, wy1);
    const __m128i odd = BlendLowHalves(_mm_srli_epi64(p00, 32), _mm_srli_epi64(p10, 32),
        _mm_srli_epi64(p01, 32), _mm_srli_epi64(p11, 32), wx0, wx1, wy0, wy1);
    // >> 32 puts each even result in its own lane; the odd results are
    // already in the high halves, where their lanes are.
    const __m128i high = _mm_set1_epi64x(static_cast<int64_t>(0xFFFFFFFF00000000u));
    return _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, high));
}

inline void Blend(const Pixel8& p00, const Pixel8& p10, const Pixel8& p01, const Pixel8& p11, uint32_t ax,
    uint32_t ay, Pixel8* out)
{
    // Every result is at most 255, so the saturating packs keep it as is.
    const __m128i lanes = BlendIntegerLanes(Widen(p00), Widen(p10), Widen(p01), Widen(p11), ax, ay);
    const __m128i words = _mm_packs_epi32(lanes, lanes);
    const int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bits, sizeof bits);
}

inline void Blend(const Pixel16& p00, const Pixel16& p10, const Pixel16& p01, const Pixel16& p11, uint32_t ax,
    uint32_t ay, Pixel16* out)
{
    // Results run up to 65535; moved down by 32768 they fit the signed pack,
    // and adding 32768 back in 16-bit lanes restores them.
    const __m128i lanes = BlendIntegerLanes(Widen(p00), Widen(p10), Widen(p01), Widen(p11), ax, ay);
    const __m128i centred = _mm_sub_epi32(lanes, _mm_set1_epi32(32768));
    const __m128i words = _mm_add_epi16(_mm_packs_epi32(centred, centred), _mm_set1_epi16(INT16_MIN));
    const int64_t bits = _mm_cvtsi128_si64(words);
    std::memcpy(out, &bits, sizeof bits);
}

// Alpha and red, and green and blue, as two pairs of doubles.
struct DoublePairs {
    __m128d low;
    __m128d high;
};

inline DoublePairs Widen(const PixelFloat& p)
{
    const __m128 channels = _mm_loadu_ps(&p.alpha);
    return { _mm_cvtps_pd(channels), _mm_cvtps_pd(_mm_movehl_ps(channels, channels)) };
}

// p * (1 - w) + q * w, in this order.
inline __m128d Mix(__m128d p, __m128d q, __m128d oneMinusW, __m128d w)
{
    return _mm_add_pd(_mm_mul_pd(p, oneMinusW), _mm_mul_pd(q, w));
}

inline void Blend(const PixelFloat& p00, const PixelFloat& p10, const PixelFloat& p01, const PixelFloat& p11,
    uint32_t ax, uint32_t ay, PixelFloat* out)
{
    const double a = ax / 65536.0;
    const double b = ay / 65536.0;
    const __m128d wa = _mm_set1_pd(a);
    const __m128d na = _mm_set1_pd(1.0 - a);
    const __m128d wb = _mm_set1_pd(b);
    const __m128d nb = _mm_set1_pd(1.0 - b);
    const DoublePairs q00 = Widen(p00), q10 = Widen(p10), q01 = Widen(p01), q11 = Widen(p11);
    const __m128d low = Mix(Mix(q00.low, q10.low, na, wa), Mix(q01.low, q11.low, na, wa), nb, wb);
    const __m128d high = Mix(Mix(q00.high, q10.high, na, wa), Mix(q01.high, q11.high, na, wa), nb, wb);
    _mm_storeu_ps(&out->alpha, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
}

} // namespace minihost::bilinear
