// What differs between the three pixel depths, in one place. The primary
// template is left undefined, so a routine cannot be instantiated for a depth
// the host does not render.
#pragma once

#include "host/HostInterface.h"

#include <cstdint>

namespace ornavel {

template <typename Pixel> struct PixelTraits;

template <> struct PixelTraits<Pixel8> {
    using Channel = uint8_t;
    using PixelFunction = PixelFunction8;
    using SamplingSuite = SamplingSuite8;
    using IterateSuite = IterateSuite8;
    static constexpr bool kIsFloat = false;
    static constexpr double kMax = 255.0;
    static constexpr int32_t kPixelFormat = kPixelFormatArgb32;
    static constexpr const char* kSamplingSuiteName = HOST_SUITE_SAMPLING8;
    static constexpr const char* kIterateSuiteName = HOST_SUITE_ITERATE8;
};

template <> struct PixelTraits<Pixel16> {
    using Channel = uint16_t;
    using PixelFunction = PixelFunction16;
    using SamplingSuite = SamplingSuite16;
    using IterateSuite = IterateSuite16;
    static constexpr bool kIsFloat = false;
    static constexpr double kMax = 32768.0;
    static constexpr int32_t kPixelFormat = kPixelFormatArgb64;
    static constexpr const char* kSamplingSuiteName = HOST_SUITE_SAMPLING16;
    static constexpr const char* kIterateSuiteName = HOST_SUITE_ITERATE16;
};

template <> struct PixelTraits<PixelFloat> {
    using Channel = float;
    using PixelFunction = PixelFunctionFloat;
    using SamplingSuite = SamplingSuiteFloat;
    using IterateSuite = IterateSuiteFloat;
    static constexpr bool kIsFloat = true;
    static constexpr double kMax = 1.0; // nominal; float channels are never clamped
    static constexpr int32_t kPixelFormat = kPixelFormatArgb128;
    static constexpr const char* kSamplingSuiteName = HOST_SUITE_SAMPLING_FLOAT;
    static constexpr const char* kIterateSuiteName = HOST_SUITE_ITERATE_FLOAT;
};

// The sub-pixel sampler of a depth: (effect, 16.16 x, 16.16 y, params, pixel to fill).
template <typename Pixel>
using SampleFunction = HostError (*)(HostEffectRef, HostFixed, HostFixed, const SamplingParams*, Pixel*);

} // namespace ornavel
