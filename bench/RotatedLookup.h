// The least a resampling effect can do per pixel: turn the pixel about a
// centre and take one sample there through the host's sampler, with no cell,
// no fold and no mirrored wrap. It has the form of a per-pixel routine, so it
// is called as the module's routines are.
#pragma once

#include "host/PixelTraits.h"

namespace ornavel::bench {

template <typename Pixel> struct LookupContext {
    double cosine;
    double sine;
    double centerX;
    double centerY;
    double toFixedX;
    double toFixedY;
    HostEffectRef effectHandle;
    SamplingParams samplingParams;
    SampleFunction<Pixel> sampleFunction;
};

template <typename Pixel> HostError RotatedLookup(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);

// The floor's lookup on input, with the stand-in host's bilinear sampler,
// turned as the routine frames are ("Rotation" 30 and the module's half
// turn) about the middle of the input.
template <typename Pixel> LookupContext<Pixel> FloorLookup(World& input);

extern template HostError RotatedLookup<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
extern template HostError RotatedLookup<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
extern template HostError RotatedLookup<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);

} // namespace ornavel::bench
