/*
 * Maps an output pixel back to its source position by a plain rotation and takes one sample there,
 * and builds the context that such a run needs. FloorLookup fills in the angle, centre and sampler
 * once, so the per-pixel routine does only arithmetic and one call.
 */
#include "bench/RotatedLookup.h"

#include "mapping/TruncateToInt32.h"
#include "minihost/Sampler.h"

#include <cmath>

namespace ornavel::bench {

template <typename Pixel> HostError RotatedLookup(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const LookupContext<Pixel>*>(context);
    const double dx = x - c.centerX;
    const double dy = y - c.centerY;
    // Turned about the centre: with cosine -0.866 and sine 0.5, a pixel 100 to the right of it (dx
    // 100, dy 0) samples 86.6 to the left and 50 above.
    const double sx = (c.cosine * dx + c.sine * dy) + c.centerX;
    const double sy = (c.cosine * dy - c.sine * dx) + c.centerY;
    return c.sampleFunction(c.effectHandle, TruncateToInt32(sx * c.toFixedX),
        TruncateToInt32(sy * c.toFixedY), &c.samplingParams, out);
}

template <typename Pixel> LookupContext<Pixel> FloorLookup(World& input)
{
    // 210 degrees, negated and in radians: the cosine is about -0.866 and the sine 0.5.
    const double theta = (30.0 + 180.0) * -0.017453292519943295;
    LookupContext<Pixel> context { std::cos(theta), std::sin(theta), 0.5 * input.width, 0.5 * input.height,
        65536.0, 65536.0, nullptr, {}, minihost::SubpixelSampler<Pixel>() };
    // Only the address is kept, so input must outlive the context.
    context.samplingParams.sourceWorld = &input;
    return context;
}

template LookupContext<Pixel8> FloorLookup<Pixel8>(World&);
template LookupContext<Pixel16> FloorLookup<Pixel16>(World&);
template LookupContext<PixelFloat> FloorLookup<PixelFloat>(World&);
template HostError RotatedLookup<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
template HostError RotatedLookup<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
template HostError RotatedLookup<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);

} // namespace ornavel::bench
