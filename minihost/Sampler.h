// The host's samplers, for all three depths. The bilinear sampler is exact
// and the same on every platform and processor: integer channels in unsigned
// 64-bit arithmetic, float channels in double (BilinearBlend.h, and
// BilinearBlendAvx2.h where the processor has AVX2).
#pragma once

#include "minihost/BilinearBlend.h"
#include "minihost/BilinearBlendAvx2.h"
#include "minihost/MiniHost.h"

#include <algorithm>

namespace minihost {

namespace sampler_detail {

    inline int32_t Clamp(int32_t value, int32_t high) { return std::clamp(value, 0, high); }

    template <typename Pixel> const Pixel* PixelAt(const World& world, int32_t x, int32_t y)
    {
        const uint8_t* row
            = static_cast<const uint8_t*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowBytes;
        return reinterpret_cast<const Pixel*>(row) + x;
    }

    // The source world, if the call can be answered.
    template <typename Pixel> const World* UsableSource(const SamplingParams* params, const Pixel* out)
    {
        if (params == nullptr || out == nullptr)
            return nullptr;
        const World* world = params->sourceWorld;
        if (world == nullptr || world->data == nullptr || world->width <= 0 || world->height <= 0
            || DepthOfWorld(*world) != kDepthOf<Pixel>)
            return nullptr;
        return world;
    }

    // The bilinear sample with the given blend; the body of both samplers
    // below, inlined into each so it is compiled for its instruction set.
    template <typename Pixel>
    using BlendFunction
        = void (*)(const Pixel&, const Pixel&, const Pixel&, const Pixel&, uint32_t, uint32_t, Pixel*);

    template <typename Pixel, BlendFunction<Pixel> Blend>
    [[gnu::always_inline]] inline HostError SampleBilinear(
        HostFixed fx, HostFixed fy, const SamplingParams* params, Pixel* out)
    {
        const World* world = UsableSource(params, out);
        if (world == nullptr)
            return kBadCallbackArgument;
        const int32_t x0 = fx >> 16; // arithmetic: the floor of fx / 65536
        const int32_t y0 = fy >> 16;
        const uint32_t ax = static_cast<uint32_t>(fx) & 0xFFFFu;
        const uint32_t ay = static_cast<uint32_t>(fy) & 0xFFFFu;
        // Inside the world, where every neighbour is a pixel of its own and
        // no clamp would change a column or row, as nearly every call is.
        // (A world one pixel wide or high never passes: width - 1 is 0.)
        if (static_cast<uint32_t>(x0) < static_cast<uint32_t>(world->width - 1)
            && static_cast<uint32_t>(y0) < static_cast<uint32_t>(world->height - 1)) [[likely]] {
            const Pixel* top = PixelAt<Pixel>(*world, x0, y0);
            const Pixel* bottom = PixelAt<Pixel>(*world, x0, y0 + 1);
            Blend(top[0], top[1], bottom[0], bottom[1], ax, ay, out);
            return kHostErrNone;
        }
        const int32_t c0 = Clamp(x0, world->width - 1);
        const int32_t c1 = Clamp(x0 + 1, world->width - 1);
        const int32_t r0 = Clamp(y0, world->height - 1);
        const int32_t r1 = Clamp(y0 + 1, world->height - 1);
        Blend(*PixelAt<Pixel>(*world, c0, r0), *PixelAt<Pixel>(*world, c1, r0),
            *PixelAt<Pixel>(*world, c0, r1), *PixelAt<Pixel>(*world, c1, r1), ax, ay, out);
        return kHostErrNone;
    }

} // namespace sampler_detail

// Bilinear sample at 16.16 source pixels (fx, fy): x0 = fx >> 16, ax = fx &
// 0xFFFF (y alike); the four neighbours' columns and rows clamp into the
// world, so the edge pixels extend outward. Channels are blended as stored.
// Two builds of the same arithmetic, bit for bit: with SSE2, which every
// x86-64 processor has, and with AVX2, which only SubpixelSampler hands out,
// and only on a processor that has it.
template <typename Pixel>
HostError SubpixelSampleSse2(
    HostEffectRef, HostFixed fx, HostFixed fy, const SamplingParams* params, Pixel* out)
{
    return sampler_detail::SampleBilinear<Pixel, &bilinear::Blend>(fx, fy, params, out);
}

template <typename Pixel>
[[gnu::target("avx2"), gnu::flatten]] HostError SubpixelSampleAvx2(
    HostEffectRef, HostFixed fx, HostFixed fy, const SamplingParams* params, Pixel* out)
{
    return sampler_detail::SampleBilinear<Pixel, &bilinear_avx2::Blend>(fx, fy, params, out);
}

// Whether this processor runs AVX2 code, asked once.
inline bool ProcessorHasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

template <typename Pixel>
using SamplerFunction = HostError (*)(HostEffectRef, HostFixed, HostFixed, const SamplingParams*, Pixel*);

// The bilinear sampler for this processor: the one the sampling suites lend.
template <typename Pixel> SamplerFunction<Pixel> SubpixelSampler()
{
    return ProcessorHasAvx2() ? &SubpixelSampleAvx2<Pixel> : &SubpixelSampleSse2<Pixel>;
}

// The same as a function, for callers that call it directly.
template <typename Pixel>
HostError SubpixelSample(
    HostEffectRef effect, HostFixed fx, HostFixed fy, const SamplingParams* params, Pixel* out)
{
    return SubpixelSampler<Pixel>()(effect, fx, fy, params, out);
}

// The pixel nearest to (fx, fy), clamped into the world.
template <typename Pixel>
HostError NearestSample(HostEffectRef, HostFixed fx, HostFixed fy, const SamplingParams* params, Pixel* out)
{
    using namespace sampler_detail;
    const World* world = UsableSource(params, out);
    if (world == nullptr)
        return kBadCallbackArgument;
    const int32_t x = static_cast<int32_t>((static_cast<int64_t>(fx) + 0x8000) >> 16);
    const int32_t y = static_cast<int32_t>((static_cast<int64_t>(fy) + 0x8000) >> 16);
    *out = *PixelAt<Pixel>(*world, Clamp(x, world->width - 1), Clamp(y, world->height - 1));
    return kHostErrNone;
}

} // namespace minihost
