/*
 * Shrinks a world by averaging whole blocks of pixels. Downsample checks the factors, sizes the
 * target and picks the pixel type from the world's depth; DownsampleInto then walks the target and
 * gathers one BlockSum per output pixel. Source columns or rows that do not fill a last block are
 * dropped: a width of 7 with nx 3 gives 2 pixels, and column 6 is never read.
 */
#include "minihost/MiniHost.h"

#include <type_traits>

namespace minihost {

namespace {

    // Sums of the four channels of a block: exact integers for integer
    // channels, double for float channels.
    template <typename Pixel> struct BlockSum {
        using Channel = decltype(Pixel::alpha);
        using Sum = std::conditional_t<std::is_floating_point_v<Channel>, double, uint64_t>;
        Sum alpha = 0, red = 0, green = 0, blue = 0;

        void Add(const Pixel& pixel)
        {
            alpha += static_cast<Sum>(pixel.alpha);
            red += static_cast<Sum>(pixel.red);
            green += static_cast<Sum>(pixel.green);
            blue += static_cast<Sum>(pixel.blue);
        }

        static Channel Mean(Sum sum, uint64_t count)
        {
            // For integers, adding half the count before dividing rounds half up: a sum of 10 over
            // 4 pixels gives (10 + 2) / 4 = 3, a sum of 9 gives 11 / 4 = 2.
            if constexpr (std::is_floating_point_v<Channel>)
                return static_cast<Channel>(sum / static_cast<double>(count));
            else
                return static_cast<Channel>((sum + count / 2) / count);
        }

        Pixel Mean(uint64_t count) const
        {
            return Pixel { Mean(alpha, count), Mean(red, count), Mean(green, count), Mean(blue, count) };
        }
    };

    template <typename Pixel>
    void DownsampleInto(const HostWorld& source, int32_t nx, int32_t ny, HostWorld& target)
    {
        const uint64_t count = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
        for (int32_t y = 0; y < target.height(); ++y) {
            Pixel* out = target.Row<Pixel>(y);
            for (int32_t x = 0; x < target.width(); ++x) {
                BlockSum<Pixel> sum;
                for (int32_t by = 0; by < ny; ++by) {
                    // Stays inside the source because the target's size was rounded down: the last
                    // block ends at or before the source's edge.
                    const Pixel* row = source.Row<Pixel>(y * ny + by) + static_cast<ptrdiff_t>(x) * nx;
                    for (int32_t bx = 0; bx < nx; ++bx)
                        sum.Add(row[bx]);
                }
                out[x] = sum.Mean(count);
            }
        }
    }

} // namespace

HostWorld Downsample(const HostWorld& world, int32_t nx, int32_t ny)
{
    if (nx < 1 || ny < 1)
        throw InputError(
            "downsample factors must be at least 1, not " + std::to_string(nx) + "," + std::to_string(ny));
    // Factors of 1 return a deep copy, not a view of the caller's world.
    if (nx == 1 && ny == 1)
        return world;
    // May be 0 wide or high when a factor exceeds the source's size; the loops then do nothing.
    HostWorld target(world.width() / nx, world.height() / ny, world.depth());
    VisitDepth(world.depth(),
        [&](auto pixel) { DownsampleInto<typename decltype(pixel)::Type>(world, nx, ny, target); });
    return target;
}

} // namespace minihost
