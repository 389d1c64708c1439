// The host's samplers, for all three depths. The bilinear sampler is exact
// and the same on every platform: integer channels in unsigned 64-bit
// arithmetic, float channels in double.
#pragma once

#include "minihost/MiniHost.h"

#include <algorithm>
#include <type_traits>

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

    template <typename Channel>
    Channel Blend(Channel p00, Channel p10, Channel p01, Channel p11, uint32_t ax, uint32_t ay)
    {
        if constexpr (std::is_floating_point_v<Channel>) {
            const double a = ax / 65536.0;
            const double b = ay / 65536.0;
            const double top = static_cast<double>(p00) * (1.0 - a) + static_cast<double>(p10) * a;
            const double bottom = static_cast<double>(p01) * (1.0 - a) + static_cast<double>(p11) * a;
            return static_cast<Channel>(top * (1.0 - b) + bottom * b);
        } else {
            const uint64_t top = uint64_t(p00) * (65536u - ax) + uint64_t(p10) * ax;
            const uint64_t bottom = uint64_t(p01) * (65536u - ax) + uint64_t(p11) * ax;
            return static_cast<Channel>((top * (65536u - ay) + bottom * ay + (uint64_t(1) << 31)) >> 32);
        }
    }

} // namespace sampler_detail

// Bilinear sample at 16.16 source pixels (fx, fy): x0 = fx >> 16, ax = fx &
// 0xFFFF (y alike); the four neighbours' columns and rows clamp into the
// world, so the edge pixels extend outward. Channels are blended as stored.
template <typename Pixel>
HostError SubpixelSample(HostEffectRef, HostFixed fx, HostFixed fy, const SamplingParams* params, Pixel* out)
{
    using namespace sampler_detail;
    const World* world = UsableSource(params, out);
    if (world == nullptr)
        return kBadCallbackArgument;
    const int32_t x0 = fx >> 16; // arithmetic: the floor of fx / 65536
    const int32_t y0 = fy >> 16;
    const uint32_t ax = static_cast<uint32_t>(fx) & 0xFFFFu;
    const uint32_t ay = static_cast<uint32_t>(fy) & 0xFFFFu;
    const int32_t c0 = Clamp(x0, world->width - 1);
    const int32_t c1 = Clamp(x0 + 1, world->width - 1);
    const int32_t r0 = Clamp(y0, world->height - 1);
    const int32_t r1 = Clamp(y0 + 1, world->height - 1);
    const Pixel& p00 = *PixelAt<Pixel>(*world, c0, r0);
    const Pixel& p10 = *PixelAt<Pixel>(*world, c1, r0);
    const Pixel& p01 = *PixelAt<Pixel>(*world, c0, r1);
    const Pixel& p11 = *PixelAt<Pixel>(*world, c1, r1);
    out->alpha = Blend(p00.alpha, p10.alpha, p01.alpha, p11.alpha, ax, ay);
    out->red = Blend(p00.red, p10.red, p01.red, p11.red, ax, ay);
    out->green = Blend(p00.green, p10.green, p01.green, p11.green, ax, ay);
    out->blue = Blend(p00.blue, p10.blue, p01.blue, p11.blue, ax, ay);
    return kHostErrNone;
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
