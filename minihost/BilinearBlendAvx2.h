// The bilinear blend of BilinearBlend.h for processors with AVX2: the four
// channels of a pixel sit in the four 64-bit lanes of one register, so each
// step of the blend is one instruction for the whole pixel. Every lane does
// the very arithmetic of the SSE2 blend (unsigned 64-bit products for integer
// channels, double for float ones, in the same order), so both give the same
// bits. The functions carry the avx2 target themselves: the rest of the build
// stays runnable on any x86-64 processor, and the sampler calls them only
// where the processor has AVX2 (Sampler.h).
#pragma once

#include "host/HostInterface.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace minihost::bilinear_avx2 {

// Alpha, red, green, blue of an integer pixel in four 64-bit lanes.
[[gnu::target("avx2")]] inline __m256i Widen(const Pixel8& p)
{
    int32_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    return _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(bits));
}

[[gnu::target("avx2")]] inline __m256i Widen(const Pixel16& p)
{
    int64_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    return _mm256_cvtepu16_epi64(_mm_cvtsi64_si128(bits));
}

// top = p00 * (65536 - ax) + p10 * ax and bottom alike stay below 2^32 (a
// channel is at most 65535), so the second multiply, which reads the low 32
// bits of each lane, sees them whole; the rounded sum lands in the high
// 32 bits of each lane. The four results, in 32-bit lanes, low half.
[[gnu::target("avx2")]] inline __m128i BlendIntegerLanes(
    __m256i p00, __m256i p10, __m256i p01, __m256i p11, uint32_t ax, uint32_t ay)
{
    const __m256i wx0 = _mm256_set1_epi64x(65536u - ax);
    const __m256i wx1 = _mm256_set1_epi64x(ax);
    const __m256i wy0 = _mm256_set1_epi64x(65536u - ay);
    const __m256i wy1 = _mm256_set1_epi64x(ay);
    const __m256i top = _mm256_add_epi64(_mm256_mul_epu32(p00, wx0), _mm256_mul_epu32(p10, wx1));
    const __m256i bottom = _mm256_add_epi64(_mm256_mul_epu32(p01, wx0), _mm256_mul_epu32(p11, wx1));
    const __m256i half = _mm256_set1_epi64x(int64_t(1) << 31);
    const __m256i sum
        = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epu32(top, wy0), _mm256_mul_epu32(bottom, wy1)), half);
    // The high half of every 64-bit lane: value = sum >> 32.
    const __m256i highs = _mm256_permutevar8x32_epi32(sum, _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7));
    return _mm256_castsi256_si128(highs);
}

[[gnu::target("avx2")]] inline void Blend(const Pixel8& p00, const Pixel8& p10, const Pixel8& p01,
    const Pixel8& p11, uint32_t ax, uint32_t ay, Pixel8* out)
{
    // Every result is at most 255: its low byte is all of it.
    const __m128i lanes = BlendIntegerLanes(Widen(p00), Widen(p10), Widen(p01), Widen(p11), ax, ay);
    const __m128i lowBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const int32_t bits = _mm_cvtsi128_si32(_mm_shuffle_epi8(lanes, lowBytes));
    std::memcpy(out, &bits, sizeof bits);
}

[[gnu::target("avx2")]] inline void Blend(const Pixel16& p00, const Pixel16& p10, const Pixel16& p01,
    const Pixel16& p11, uint32_t ax, uint32_t ay, Pixel16* out)
{
    // Results run up to 65535, which the unsigned pack keeps as they are.
    const __m128i lanes = BlendIntegerLanes(Widen(p00), Widen(p10), Widen(p01), Widen(p11), ax, ay);
    const int64_t bits = _mm_cvtsi128_si64(_mm_packus_epi32(lanes, lanes));
    std::memcpy(out, &bits, sizeof bits);
}

[[gnu::target("avx2")]] inline __m256d Widen(const PixelFloat& p)
{
    return _mm256_cvtps_pd(_mm_loadu_ps(&p.alpha));
}

// p * (1 - w) + q * w, in this order, two roundings per product and sum (the
// build never fuses them).
[[gnu::target("avx2")]] inline __m256d Mix(__m256d p, __m256d q, __m256d oneMinusW, __m256d w)
{
    return _mm256_add_pd(_mm256_mul_pd(p, oneMinusW), _mm256_mul_pd(q, w));
}

[[gnu::target("avx2")]] inline void Blend(const PixelFloat& p00, const PixelFloat& p10, const PixelFloat& p01,
    const PixelFloat& p11, uint32_t ax, uint32_t ay, PixelFloat* out)
{
    const double a = ax / 65536.0;
    const double b = ay / 65536.0;
    const __m256d wa = _mm256_set1_pd(a);
    const __m256d na = _mm256_set1_pd(1.0 - a);
    const __m256d wb = _mm256_set1_pd(b);
    const __m256d nb = _mm256_set1_pd(1.0 - b);
    const __m256d top = Mix(Widen(p00), Widen(p10), na, wa);
    const __m256d bottom = Mix(Widen(p01), Widen(p11), na, wa);
    _mm_storeu_ps(&out->alpha, _mm256_cvtpd_ps(Mix(top, bottom, nb, wb)));
}

} // namespace minihost::bilinear_avx2
