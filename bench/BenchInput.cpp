/*
 * Computes the benchmarks' input picture from pixel coordinates alone, so the same size and depth
 * give the same picture, and derives thread counts from the hardware. Channels start as fractions
 * of full scale, which Level converts to the depth's channel type.
 */
#include "bench/BenchInput.h"

#include "host/PixelTraits.h"
#include "mapping/TruncateToInt32.h"

#include <algorithm>
#include <thread>

namespace ornavel::bench {

namespace {

    // A channel value from a fraction in [0, 1] of the depth's full scale.
    template <typename Pixel> typename PixelTraits<Pixel>::Channel Level(double fraction)
    {
        using Channel = typename PixelTraits<Pixel>::Channel;
        // Adding 0.5 makes the truncation round to nearest: with a kMax of 255, 0.25 gives 63.75 +
        // 0.5, hence 64.
        if constexpr (PixelTraits<Pixel>::kIsFloat)
            return static_cast<Channel>(fraction);
        else
            return static_cast<Channel>(TruncateToInt32(fraction * PixelTraits<Pixel>::kMax + 0.5));
    }

} // namespace

template <typename Pixel> minihost::HostWorld MakePicture(int32_t width, int32_t height)
{
    minihost::HostWorld world(width, height, minihost::kDepthOf<Pixel>);
    for (int32_t y = 0; y < height; ++y) {
        Pixel* row = world.Row<Pixel>(y);
        for (int32_t x = 0; x < width; ++x) {
            const bool stripe = ((x / 3) + (y / 5)) % 2 == 0;
            row[x] = Pixel { Level<Pixel>(1.0), Level<Pixel>(double(x) / width),
                Level<Pixel>(double(y) / height), Level<Pixel>(stripe ? 0.9 : 0.1) };
        }
    }
    return world;
}

// The template's body is visible only here, so other files can link against just these depths.
template minihost::HostWorld MakePicture<Pixel8>(int32_t, int32_t);
template minihost::HostWorld MakePicture<Pixel16>(int32_t, int32_t);
template minihost::HostWorld MakePicture<PixelFloat>(int32_t, int32_t);

// hardware_concurrency may return 0 when the count is unknown.
int Cores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

std::vector<int> ThreadCounts()
{
    const int cores = Cores();
    std::vector<int> counts;
    // Strictly below, as cores itself is appended last: 8 cores give 1, 2, 4, 8 without a
    // duplicate, 6 give 1, 2, 4, 6.
    for (int count : { 1, 2, 4, 8 })
        if (count < cores)
            counts.push_back(count);
    counts.push_back(cores);
    return counts;
}

template <> std::string DepthLabel<Pixel8>() { return "8"; }
template <> std::string DepthLabel<Pixel16>() { return "16"; }
template <> std::string DepthLabel<PixelFloat>() { return "float"; }

} // namespace ornavel::bench
