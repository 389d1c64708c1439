// The host's worlds and the three host functions that touch their pixels:
// the sampler, iterate and fill. They work on the sizes the host really
// allocated, whatever the records claim, and clamp every position.
#include "HostileHost.h"

#include "host/PixelTraits.h"

#include <algorithm>
#include <cstring>

namespace ornavel::fuzz {

namespace {

    using minihost::PixelSize;

    template <typename Pixel> Pixel* PixelAt(HostWorld& world, int32_t x, int32_t y)
    {
        return reinterpret_cast<Pixel*>(world.pixels.data())
            + static_cast<size_t>(y) * static_cast<size_t>(world.width) + static_cast<size_t>(x);
    }

    // Pixels from a small generator seeded by the input: raw bits (so float
    // worlds hold NaN, infinities and huge values too), a gradient, or
    // nothing but transparency.
    void FillPixels(FuzzInput& in, HostWorld& world)
    {
        // Five bytes of input fill a world of any size, which leaves the rest for answers. A zero
        // byte selects the gradient.
        const uint8_t mode = TakeByte(in) % 3;
        // A xorshift state of 0 would stay 0 for good, so the lowest bit is forced on. The word is
        // read in every mode, which keeps the later reads in place when only the mode changes.
        uint64_t state = TakeWord(in) | 1;
        const size_t pixelSize = PixelSize(world.depth);
        for (size_t i = 0; i < world.pixels.size(); ++i) {
            switch (mode) {
            case 0: { // a gradient, opaque
                const size_t pixel = i / pixelSize;
                // The sum wraps to a byte. With 4-byte pixels, byte 9 belongs to pixel 2 and gets
                // 2 * 7 + 9 = 23, while byte 8 starts that pixel and gets 255.
                world.pixels[i] = static_cast<unsigned char>(i % pixelSize == 0 ? 0xFF : pixel * 7 + i);
                break;
            }
            case 1:
                // Each of the three steps can be undone, so a state that is not 0 cannot become 0.
                // The low byte of the new state is the one stored.
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                world.pixels[i] = static_cast<unsigned char>(state);
                break;
            default:
                world.pixels[i] = 0;
            }
        }
        // The bytes written above would make arbitrary floats, so they are overwritten. Every
        // fourth number is 1, and the others climb by 1/96 and wrap after 97 numbers: index 95
        // gives 95/96 and index 98 gives 1/96.
        if (mode == 0 && world.depth == Depth::Float) {
            // The gradient as plain numbers in 0..1.
            auto* p = reinterpret_cast<float*>(world.pixels.data());
            for (size_t i = 0; i < world.pixels.size() / sizeof(float); ++i)
                p[i] = i % 4 == 0 ? 1.0f : static_cast<float>(i % 97) / 96.0f;
        }
    }

    // Numbers the channels alpha, red, green, blue from 0 and treats any other number as blue.
    // SetChannel has to use the same numbering, since Bilinear reads with one and writes with the
    // other.
    template <typename Pixel> auto ChannelOf(const Pixel& p, int channel)
    {
        switch (channel) {
        case 0:
            return p.alpha;
        case 1:
            return p.red;
        case 2:
            return p.green;
        default:
            return p.blue;
        }
    }

    template <typename Pixel, typename Value> void SetChannel(Pixel& p, int channel, Value value)
    {
        switch (channel) {
        case 0:
            p.alpha = value;
            break;
        case 1:
            p.red = value;
            break;
        case 2:
            p.green = value;
            break;
        default:
            p.blue = value;
        }
    }

    // Bilinear, with the four neighbours clamped into the world; integers in
    // 64-bit fixed point, floats in double.
    template <typename Pixel> Pixel Bilinear(HostWorld& world, HostFixed fx, HostFixed fy)
    {
        // The shift rounds towards minus infinity and the mask keeps the matching positive
        // remainder. A position of -1, just left of the first pixel, becomes pixel -1 with a
        // fraction of 65535/65536.
        const int32_t x0 = fx >> 16;
        const int32_t y0 = fy >> 16;
        const uint32_t ax = static_cast<uint32_t>(fx) & 0xFFFF;
        const uint32_t ay = static_cast<uint32_t>(fy) & 0xFFFF;
        // Needs a world with at least one pixel, because clamp requires its lower bound not to
        // exceed its upper one. Beyond an edge both neighbours become the same edge pixel, so the
        // edge colour carries on outwards.
        const int32_t xa = std::clamp(x0, 0, world.width - 1);
        const int32_t xb = std::clamp(x0 + 1, 0, world.width - 1);
        const int32_t ya = std::clamp(y0, 0, world.height - 1);
        const int32_t yb = std::clamp(y0 + 1, 0, world.height - 1);
        const Pixel& p00 = *PixelAt<Pixel>(world, xa, ya);
        const Pixel& p10 = *PixelAt<Pixel>(world, xb, ya);
        const Pixel& p01 = *PixelAt<Pixel>(world, xa, yb);
        const Pixel& p11 = *PixelAt<Pixel>(world, xb, yb);
        Pixel out {};
        for (int c = 0; c < 4; ++c) {
            if constexpr (std::is_same_v<Pixel, PixelFloat>) {
                // A neighbour of weight 0 still takes part in the sum. If it is NaN or infinite,
                // the product is NaN and so is the result, even at a whole-pixel position.
                const double a = ax / 65536.0;
                const double b = ay / 65536.0;
                const double top = ChannelOf(p00, c) * (1 - a) + ChannelOf(p10, c) * a;
                const double bottom = ChannelOf(p01, c) * (1 - a) + ChannelOf(p11, c) * a;
                SetChannel(out, c, static_cast<float>(top * (1 - b) + bottom * b));
            } else {
                const uint64_t top
                    = ChannelOf(p00, c) * uint64_t { 65536 - ax } + ChannelOf(p10, c) * uint64_t { ax };
                const uint64_t bottom
                    = ChannelOf(p01, c) * uint64_t { 65536 - ax } + ChannelOf(p11, c) * uint64_t { ax };
                // Both pairs of weights add up to 65536, so the sum is scaled by 2^32, and adding
                // 2^31 rounds to nearest. Halfway between 0 and 255, with equal rows, 127.5
                // becomes 128. A 16-bit channel needs about 48 bits here, well within 64.
                const uint64_t value = (top * (65536 - ay) + bottom * ay + (uint64_t { 1 } << 31)) >> 32;
                SetChannel(out, c, static_cast<decltype(ChannelOf(p00, c))>(value));
            }
        }
        return out;
    }

    // The module's mistakes are tested before the host's own refusals, so a planned failure cannot
    // hide a wrong call. Errors are returned without being noted; Iterate does that if the routine
    // passes them on.
    template <typename Pixel>
    HostError SubpixelSample(
        HostEffectRef effect, HostFixed fx, HostFixed fy, const SamplingParams* params, Pixel* out)
    {
        HostileHost& host = HostOf(effect);
        if (!host.iterating)
            ModuleFault("sampling outside an iterate call");
        if (!SuiteHeld(host, PixelTraits<Pixel>::kSamplingSuiteName))
            ModuleFault("sampling through a suite the module does not hold");
        if (params == nullptr || out == nullptr)
            ModuleFault("sampling call without its record or pixel");
        HostWorld& world = KnownWorld(host, params->sourceWorld);
        // Counted before the depth and size tests, so calls that end there also advance the rhythm
        // of failures. A failing call leaves the caller's pixel as it was.
        ++host.sampleCalls;
        if (host.sampleFailEvery != 0 && host.sampleCalls % host.sampleFailEvery == 0)
            return host.sampleCode;
        if (world.depth != minihost::kDepthOf<Pixel>)
            return kWrongDepth;
        // An empty world has no pixel to clamp to, so the answer is a zeroed pixel.
        if (world.width <= 0 || world.height <= 0) {
            *out = Pixel {};
            return 0;
        }
        *out = Bilinear<Pixel>(world, fx, fy);
        return 0;
    }

    // Fills its slot in the table so that a call ends in a named fault. ModuleFault does not
    // return, which is why there is no return value.
    template <typename Pixel>
    HostError NearestSample(HostEffectRef, HostFixed, HostFixed, const SamplingParams*, Pixel*)
    {
        ModuleFault("the whole-pixel sampler is never the module's");
    }

    // Runs the module's routine over the destination, one pixel after another in rows. No effect
    // handle is passed, so the host comes from AnsweringHost and the CallInfo is compared instead.
    template <typename Pixel>
    HostError Iterate(CallInfo* callInfo, int32_t, int32_t, World* source, const HostRect* area, void* refcon,
        typename PixelTraits<Pixel>::PixelFunction routine, World* destination)
    {
        HostileHost& host = AnsweringHost();
        if (callInfo != host.callInfo.get())
            ModuleFault("iterate called with another CallInfo");
        if (!SuiteHeld(host, PixelTraits<Pixel>::kIterateSuiteName))
            ModuleFault("iterating through a suite the module does not hold");
        if (area == nullptr || routine == nullptr || host.iterating)
            ModuleFault("iterate without an area or a routine, or inside another");
        // The source is only checked for being a known world. The routine gets null as its source
        // pixel and has to fetch colours through the sampler.
        if (source != nullptr)
            KnownWorld(host, source);
        HostWorld& world = KnownWorld(host, destination);
        if (world.depth != minihost::kDepthOf<Pixel>)
            return Returned(host, kWrongDepth);

        // The area as the module gives it, cut to the pixels that exist.
        const int32_t left = std::clamp(area->left, 0, world.width);
        // An area from -5 to 1000 on a world 9 wide becomes 0 to 9. If the sides are crossed, the
        // loops do not run and no routine is called.
        const int32_t right = std::clamp(area->right, 0, world.width);
        const int32_t top = std::clamp(area->top, 0, world.height);
        const int32_t bottom = std::clamp(area->bottom, 0, world.height);
        HostError first = 0;
        // SubpixelSample accepts calls only while this is set, and a nested Iterate is a fault
        // because of it.
        host.iterating = true;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) {
                // An error does not stop the loop: the remaining pixels are still visited and the
                // first code is kept.
                const HostError code = routine(refcon, x, y, nullptr, PixelAt<Pixel>(world, x, y));
                if (first == 0)
                    first = code;
            }
        host.iterating = false;
        // The host's own error takes precedence over the routine's, and only the code returned is
        // noted. If the routine gave 0x0100 and the input gives 0, then 0x0100 is returned and
        // becomes a result the module may hand back.
        const HostError hostile = TakeInt(host.in, 0);
        return Returned(host, hostile != 0 ? hostile : first);
    }

    // Static tables keep their address for the whole program, so a pointer lent to the module does
    // not go stale. The functions are matched to the slots by position.
    template <typename Pixel> struct SuiteTables {
        static constexpr typename PixelTraits<Pixel>::SamplingSuite kSampling { &NearestSample<Pixel>,
            &SubpixelSample<Pixel> };
        static constexpr typename PixelTraits<Pixel>::IterateSuite kIterate { &Iterate<Pixel> };
    };

    // The written format and the returned code are drawn independently, so an error may come with
    // a right format and a 0 with none. The code is not noted, so the module may not give it as
    // its result on this account.
    HostError GetPixelFormat(const World* world, int32_t* pixelFormat)
    {
        HostileHost& host = AnsweringHost();
        if (pixelFormat == nullptr)
            ModuleFault("pixel-format query without a place for the answer");
        const HostWorld& known = KnownWorld(host, world);
        switch (TakeByte(host.in) % 4) {
        case 0:
            *pixelFormat = minihost::PixelFormatOf(known.depth);
            break;
        // The caller's variable keeps its earlier value, so a module that did not initialise it
        // reads an indeterminate one.
        case 1: // leaves the answer unwritten
            break;
        default:
            *pixelFormat = TakeInt(host.in, minihost::PixelFormatOf(known.depth));
        }
        return TakeInt(host.in, 0);
    }

    // Stands in the table so that a call is reported as a fault instead of jumping through a null
    // pointer.
    HostError NewWorld(HostEffectRef, int32_t, int32_t, int32_t, World*)
    {
        ModuleFault("the module makes no worlds");
    }
    HostError DisposeWorld(HostEffectRef, World*) { ModuleFault("the module disposes of no worlds"); }

    constexpr WorldSuite2 kWorldSuite { &NewWorld, &DisposeWorld, &GetPixelFormat };

    // Tables whose every function is missing.
    constexpr SamplingSuite8 kBrokenSampling8 {};
    constexpr SamplingSuite16 kBrokenSampling16 {};
    constexpr SamplingSuiteFloat kBrokenSamplingFloat {};
    constexpr IterateSuite8 kBrokenIterate8 {};
    constexpr IterateSuite16 kBrokenIterate16 {};
    constexpr IterateSuiteFloat kBrokenIterateFloat {};
    // The empty braces set the function pointers to null, while the table keeps its full type, so
    // the module can read a slot and find it null.
    constexpr WorldSuite2 kBrokenWorldSuite {};

} // namespace

std::unique_ptr<HostWorld> BuildWorld(FuzzInput& in, Depth depth, int32_t width, int32_t height)
{
    auto world = std::make_unique<HostWorld>();
    world->depth = depth;
    world->width = width;
    world->height = height;
    world->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * PixelSize(depth), 0);
    FillPixels(in, *world);

    World& record = world->record;
    const int32_t rowBytes = static_cast<int32_t>(static_cast<size_t>(width) * PixelSize(depth));
    record.flags = TakeInt(in, depth == Depth::Bits16 ? kWorldFlagDeep : 0);
    record.width = TakeInt(in, width);
    record.height = TakeInt(in, height);
    record.rowBytes = TakeInt(in, rowBytes);
    record.data = world->pixels.data();
    record.extent = { TakeInt(in, 0), TakeInt(in, 0), TakeInt(in, width), TakeInt(in, height) };
    record.originX = TakeInt(in, 0);
    record.originY = TakeInt(in, 0);
    record.hostData = world.get();
    return world;
}

HostError HostFill(HostEffectRef effect, const Pixel8*, const HostRect* rect, World* world)
{
    HostileHost& host = HostOf(effect);
    HostWorld& known = KnownWorld(host, world);
    HostRect area { 0, 0, known.width, known.height };
    if (rect != nullptr)
        area = { std::clamp(rect->left, 0, known.width), std::clamp(rect->top, 0, known.height),
            std::clamp(rect->right, 0, known.width), std::clamp(rect->bottom, 0, known.height) };
    const size_t pixelSize = PixelSize(known.depth);
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            std::memset(&known.pixels[(static_cast<size_t>(y) * static_cast<size_t>(known.width)
                                          + static_cast<size_t>(x))
                            * pixelSize],
                0, pixelSize);
    return Returned(host, TakeInt(host.in, 0));
}

// Name and version must both match. Null means the host has no such suite, which AcquireSuite
// turns into a refusal. The broken and the honest table of a suite share one type, since the
// module reads either through the same layout.
const void* SuiteTable(const std::string& name, int32_t version, bool broken)
{
    if (version == kSamplingSuiteVersion && name == HOST_SUITE_SAMPLING8)
        return broken ? &kBrokenSampling8 : &SuiteTables<Pixel8>::kSampling;
    if (version == kSamplingSuiteVersion && name == HOST_SUITE_SAMPLING16)
        return broken ? &kBrokenSampling16 : &SuiteTables<Pixel16>::kSampling;
    if (version == kSamplingSuiteVersion && name == HOST_SUITE_SAMPLING_FLOAT)
        return broken ? &kBrokenSamplingFloat : &SuiteTables<PixelFloat>::kSampling;
    if (version == kIterateSuiteVersion && name == HOST_SUITE_ITERATE8)
        return broken ? &kBrokenIterate8 : &SuiteTables<Pixel8>::kIterate;
    if (version == kIterateSuiteVersion && name == HOST_SUITE_ITERATE16)
        return broken ? &kBrokenIterate16 : &SuiteTables<Pixel16>::kIterate;
    if (version == kIterateSuiteVersion && name == HOST_SUITE_ITERATE_FLOAT)
        return broken ? &kBrokenIterateFloat : &SuiteTables<PixelFloat>::kIterate;
    if (version == kWorldSuiteVersion && name == HOST_SUITE_WORLD)
        return broken ? &kBrokenWorldSuite : &kWorldSuite;
    return nullptr;
}

} // namespace ornavel::fuzz
