// The three pixel depths of the host side in one table: everything the stand-
// in host, the renderer and the fuzz target's hostile host need to know about
// a depth, and the one function that turns a depth known at run time into the
// pixel type the templates are written over. Adding a depth means a row here,
// a case in VisitDepth and kDepthOf and a type in OverEveryPixel; every switch
// the compiler checks is here.
#pragma once

#include "host/HostInterface.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace minihost {

enum class Depth { Bits8, Bits16, Float };

// Host flag bit of a World: 32-bit float channels. Bit 0 (kWorldFlagDeep)
// marks 16-bit channels; neither bit means 8-bit.
inline constexpr int32_t kWorldFlagFloat = 1 << 16;

struct DepthInfo {
    Depth depth;
    const char* name; // "8", "16", "float"
    int32_t bits; // bits per channel
    size_t pixelSize; // bytes per pixel
    int32_t pixelFormat; // what the world suite reports
    int32_t worldFlags; // the World flag bits that mark it
};

// In the order of the enumeration.
inline constexpr DepthInfo kDepths[] = {
    { Depth::Bits8, "8", 8, sizeof(Pixel8), kPixelFormatArgb32, 0 },
    { Depth::Bits16, "16", 16, sizeof(Pixel16), kPixelFormatArgb64, kWorldFlagDeep },
    { Depth::Float, "float", 32, sizeof(PixelFloat), kPixelFormatArgb128, kWorldFlagFloat },
};

constexpr const DepthInfo& InfoOf(Depth depth) { return kDepths[static_cast<size_t>(depth)]; }
// The depth whose world suite reports pixelFormat, if any.
constexpr const DepthInfo* DepthOfPixelFormat(int32_t pixelFormat)
{
    for (const DepthInfo& info : kDepths)
        if (info.pixelFormat == pixelFormat)
            return &info;
    return nullptr;
}

inline size_t PixelSize(Depth depth) { return InfoOf(depth).pixelSize; }
inline int32_t PixelFormatOf(Depth depth) { return InfoOf(depth).pixelFormat; }
inline const char* DepthName(Depth depth) { return InfoOf(depth).name; }

template <typename Pixel> inline constexpr Depth kDepthOf = Depth::Bits8;
template <> inline constexpr Depth kDepthOf<Pixel16> = Depth::Bits16;
template <> inline constexpr Depth kDepthOf<PixelFloat> = Depth::Float;

// The channel type of a pixel type.
template <typename Pixel> using ChannelOf = std::remove_cvref_t<decltype(Pixel::alpha)>;

// A type made over every pixel type, in the order of the enumeration, e.g. a
// variant holding a buffer of any one depth: Over<Pixel8, Pixel16, PixelFloat>.
template <template <typename...> class Over> using OverEveryPixel = Over<Pixel8, Pixel16, PixelFloat>;

// The pixel type of a depth, handed to a visitor as a value.
template <typename Pixel> struct PixelTag {
    using Type = Pixel;
};

// Calls visit(PixelTag<Pixel>{}) with the pixel type of depth and returns its
// result; the visitor's body is written once, as a template over the pixel.
template <typename Visitor> decltype(auto) VisitDepth(Depth depth, Visitor&& visit)
{
    switch (depth) {
    case Depth::Bits16:
        return visit(PixelTag<Pixel16> {});
    case Depth::Float:
        return visit(PixelTag<PixelFloat> {});
    case Depth::Bits8:
        break;
    }
    return visit(PixelTag<Pixel8> {});
}

namespace depth_detail {
    template <typename Pixel> constexpr bool RowMatches()
    {
        return InfoOf(kDepthOf<Pixel>).depth
            == kDepthOf<Pixel> && InfoOf(kDepthOf<Pixel>).pixelSize == sizeof(Pixel);
    }
    // OverEveryPixel has one pixel type per row, the i-th the pixel of the
    // i-th depth.
    template <typename... Pixels> struct InEnumerationOrder {
        static constexpr bool value = [] {
            size_t index = 0;
            return sizeof...(Pixels) == sizeof kDepths / sizeof kDepths[0]
                && ((kDepthOf<Pixels> == Depth(index++)) && ...);
        }();
    };
} // namespace depth_detail
static_assert(depth_detail::RowMatches<Pixel8>() && depth_detail::RowMatches<Pixel16>()
    && depth_detail::RowMatches<PixelFloat>());
static_assert(OverEveryPixel<depth_detail::InEnumerationOrder>::value);

// The depth a World's flags mark; inline, since the sampler asks per call.
inline Depth DepthOfWorld(const World& world)
{
    if ((world.flags & kWorldFlagFloat) != 0)
        return Depth::Float;
    return (world.flags & kWorldFlagDeep) != 0 ? Depth::Bits16 : Depth::Bits8;
}

} // namespace minihost
