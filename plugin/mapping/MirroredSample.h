// Sampling the source at an unwrapped position: outside the input the picture
// continues as a tiling of alternately mirrored copies whose mirror lines lie
// on the input's first and last columns (rows).
#pragma once

#include "mapping/PlacePixel.h"
#include "mapping/SampleContext.h"
#include "mapping/TruncateToInt32.h"

#include <cstdint>

namespace ornavel {

// Folds s into [0, period] with mirrors at 0 and period. An input one pixel
// wide or high has period 0 and no second column to mirror at: it is sampled
// at 0, its only position.
inline double MirrorWrap(double s, double period)
{
    if (period == 0.0)
        return 0.0;
    const int32_t q = TruncateToInt32(s / period);
    double r = s - static_cast<double>(q) * period;
    // The parity of the floored quotient: q's own, flipped when the remainder
    // is moved up by one period (q - 1 is never formed, so INT32_MIN is safe).
    bool odd = (q & 1) != 0;
    if (r < 0) {
        r = r + period;
        odd = !odd;
    }
    return odd ? period - r : r;
}

// One call of the host's sub-pixel sampler at the mirrored 16.16 position of
// the source point, into pixel; its result is returned unchanged.
template <typename Pixel>
inline HostError MirroredSample(const SampleContext<Pixel>& c, SourcePoint s, Pixel* pixel)
{
    const HostFixed fx = TruncateToInt32(MirrorWrap(s.x, c.wrapWidth) * c.toFixedX);
    const HostFixed fy = TruncateToInt32(MirrorWrap(s.y, c.wrapHeight) * c.toFixedY);
    return c.sampleFunction(c.effectHandle, fx, fy, &c.samplingParams, pixel);
}

} // namespace ornavel
