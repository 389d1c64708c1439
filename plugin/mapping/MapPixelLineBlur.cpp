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
        const double s = kSamplesPerUnit * c.callInfo->utilities->squareRoot(d2);
        // 1 + the integer part, wrapping rather than overflowing: a count that
        // is not a number comes out below 1 and takes no sample.
        n = static_cast<int32_t>(1u + static_cast<uint32_t>(TruncateToInt32(s)));
        step = 1.0 / n;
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
