#include "mapping/BlurAverage.h"
#include "mapping/PixelRoutines.h"
#include "mapping/PlacePixel.h"

namespace ornavel {

namespace {

    // Paths longer than this squared distance take the most samples without
    // the square root. It lies a little below (15 / 0.71)^2, so the last
    // stretch before it still counts 15.
    constexpr double kLongPathSquared = 446;
    constexpr int32_t kLongPathSamples = 16;
    // About one sample per 1.41 layer units of path.
    constexpr double kSamplesPerUnit = 0.71;

    // 1 + the integer part of s. An honest square root of a squared distance
    // of at most 446 gives s in [0, 15) and so 1 to 15 samples; the host's
    // root is trusted no further. A root that would give more samples takes
    // the long path's 16, which bounds the work per pixel, and one that gives
    // fewer than 1 (not a number, or below -1) takes no sample and weighs
    // nothing, so the output is transparent black at every depth.
    int32_t SampleCount(double s)
    {
        if (!(s > -1))
            return 0;
        if (s >= kLongPathSamples - 1)
            return kLongPathSamples;
        return 1 + TruncateToInt32(s);
    }

} // namespace

template <typename Pixel> HostError MapPixelLineBlur(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const SampleContext<Pixel>*>(context);
    const double px = x * c.scaleX;
    const double py = y * c.scaleY;
    const SourcePoint start = PlacePixel(c.styleIndex, px, py, OpenPlacement(c));
    const SourcePoint end = PlacePixel(c.styleIndex, px, py, ClosePlacement(c));
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double d2 = dx * dx + dy * dy;

    int32_t n = kLongPathSamples;
    double step = 0.0625;
    if (!(d2 > kLongPathSquared)) {
        n = SampleCount(kSamplesPerUnit * c.callInfo->utilities->squareRoot(d2));
        step = n > 0 ? 1.0 / n : 0.0;
    }

    BlurSums sums;
    double t = 0;
    for (int32_t k = 0; k < n; ++k) {
        AddSample(c, { dx * t + start.x, dy * t + start.y }, sums);
        t += step;
    }
    WriteAverage(sums, step, out);
    return sums.error;
}

template HostError MapPixelLineBlur<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
template HostError MapPixelLineBlur<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
template HostError MapPixelLineBlur<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);

} // namespace ornavel
