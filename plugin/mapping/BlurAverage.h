// The average of the blur routines: the mean sample alpha and the
// alpha-weighted mean of the sample colours, in straight (not premultiplied)
// form, so a fully transparent sample adds nothing to the colour.
#pragma once

#include "host/PixelTraits.h"
#include "mapping/MirroredSample.h"
#include "mapping/SampleContext.h"
#include "mapping/TruncateToInt32.h"

#include <cstdint>

namespace ornavel {

struct BlurSums {
    double red = 0;
    double green = 0;
    double blue = 0;
    // Starts a hair above 0 so the colour quotient stays defined when every
    // sample is transparent.
    double alpha = 1e-7;
    HostError error = 0; // the OR of every sampler result
};

// channel * alpha: exact in integers (unsigned, so that even a sampler that
// strays above the depth's range cannot overflow), in single precision for
// float; summed in double either way.
template <typename Pixel>
inline double WeightedChannel(
    typename PixelTraits<Pixel>::Channel channel, typename PixelTraits<Pixel>::Channel alpha)
{
    if constexpr (PixelTraits<Pixel>::kIsFloat) {
        const float product = channel * alpha;
        return product;
    } else {
        return static_cast<double>(static_cast<uint32_t>(channel) * static_cast<uint32_t>(alpha));
    }
}

// Takes one sample at s and adds it to the sums. The local pixel is cleared
// first, so a failing sampler that writes nothing adds nothing.
template <typename Pixel> inline void AddSample(const SampleContext<Pixel>& c, SourcePoint s, BlurSums& sums)
{
    Pixel pixel {};
    sums.error |= MirroredSample(c, s, &pixel);
    sums.red += WeightedChannel<Pixel>(pixel.red, pixel.alpha);
    sums.green += WeightedChannel<Pixel>(pixel.green, pixel.alpha);
    sums.blue += WeightedChannel<Pixel>(pixel.blue, pixel.alpha);
    sums.alpha += static_cast<double>(pixel.alpha);
}

// Integer depths clamp to 0..max and truncate; float takes the nearest single.
template <typename Pixel> inline typename PixelTraits<Pixel>::Channel ToChannel(double value)
{
    using Channel = typename PixelTraits<Pixel>::Channel;
    if constexpr (PixelTraits<Pixel>::kIsFloat) {
        return static_cast<Channel>(value);
    } else {
        constexpr double kMax = PixelTraits<Pixel>::kMax;
        if (!(value > 0))
            return 0;
        if (value >= kMax)
            return static_cast<Channel>(kMax);
        return static_cast<Channel>(TruncateToInt32(value));
    }
}

// Writes the average; weight is the share of one sample (1 / count).
template <typename Pixel> inline void WriteAverage(const BlurSums& sums, double weight, Pixel* out)
{
    const double inverse = 1 / sums.alpha;
    out->alpha = ToChannel<Pixel>(sums.alpha * weight);
    out->red = ToChannel<Pixel>(sums.red * inverse);
    out->green = ToChannel<Pixel>(sums.green * inverse);
    out->blue = ToChannel<Pixel>(sums.blue * inverse);
}

} // namespace ornavel
