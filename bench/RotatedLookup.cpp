#include "bench/RotatedLookup.h"

#include "mapping/TruncateToInt32.h"

namespace ornavel::bench {

template <typename Pixel> HostError RotatedLookup(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const LookupContext<Pixel>*>(context);
    const double dx = x - c.centerX;
    const double dy = y - c.centerY;
    const double sx = (c.cosine * dx + c.sine * dy) + c.centerX;
    const double sy = (c.cosine * dy - c.sine * dx) + c.centerY;
    return c.sampleFunction(c.effectHandle, TruncateToInt32(sx * c.toFixedX),
        TruncateToInt32(sy * c.toFixedY), &c.samplingParams, out);
}

template HostError RotatedLookup<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
template HostError RotatedLookup<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
template HostError RotatedLookup<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);

} // namespace ornavel::bench
