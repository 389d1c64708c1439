#include "mapping/BlurAverage.h"
#include "mapping/PixelRoutines.h"
#include "mapping/PlacePixel.h"

namespace ornavel {

namespace {

    constexpr int kSteps = 8;
    constexpr double kStep = 0.125; // 1 / kSteps

} // namespace

template <typename Pixel> HostError MapPixelStepBlur(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const SampleContext<Pixel>*>(context);
    const double px = x * c.scaleX;
    const double py = y * c.scaleY;
    const Placement open = OpenPlacement(c);
    const Placement close = ClosePlacement(c);

    BlurSums sums;
    double t = 0;
    for (int k = 0; k < kSteps; ++k) {
        // The cosine and sine are mixed as two plain numbers, not through an
        // interpolated angle: between two angles the placement is also drawn
        // in towards the centre.
        AddSample(c, PlacePixel(c.styleIndex, px, py, InterpolatePlacement(open, close, t)), sums);
        t += kStep;
    }
    WriteAverage(sums, kStep, out);
    return sums.error;
}

template HostError MapPixelStepBlur<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
template HostError MapPixelStepBlur<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
template HostError MapPixelStepBlur<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);

} // namespace ornavel
