// The three per-pixel routines, each written once over the pixel type. They
// have the form of the host's per-pixel callback; the user pointer is a
// SampleContext<Pixel>. The explicit instances for Pixel8, Pixel16 and
// PixelFloat are the members handed to the host.
#pragma once

#include "host/HostInterface.h"
#include "mapping/SampleContext.h"

namespace ornavel {

// One sample at the shutter-open placement; the sampler's result is returned.
template <typename Pixel> HostError MapPixelStill(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);

// Samples along the straight path between the shutter-open and -close source
// positions, 1 to 16 samples.
template <typename Pixel> HostError MapPixelLineBlur(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);

// Eight samples over linearly interpolated placements.
template <typename Pixel> HostError MapPixelStepBlur(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);

extern template HostError MapPixelStill<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
extern template HostError MapPixelStill<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
extern template HostError MapPixelStill<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);
extern template HostError MapPixelLineBlur<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
extern template HostError MapPixelLineBlur<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
extern template HostError MapPixelLineBlur<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);
extern template HostError MapPixelStepBlur<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
extern template HostError MapPixelStepBlur<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
extern template HostError MapPixelStepBlur<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);

} // namespace ornavel
