// The host driving the built module: the invariants a faithful host and a
// correct module keep between them, and faults that must reach the module.
#include "minihost/MiniHost.h"
#include "minihost/TestModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace minihost {
namespace {

    using test::LoadedModule;

    // An 8-bit value v at a depth: v, v * 128 (16-bit), v / 255 (float).
    template <typename Channel> Channel FromEightBits(int v)
    {
        // The cast back to Channel is needed because the integer product is an int. For v = 255
        // the results are 255, 32640 and 1.0f.
        if constexpr (std::is_floating_point_v<Channel>)
            return Channel(static_cast<float>(v) / 255.0f);
        else
            return Channel(v * (sizeof(Channel) == 1 ? 1 : 128));
    }

    // A pattern with different values in every channel, alpha included.
    HostWorld Pattern(Depth depth, int32_t width = 64, int32_t height = 48)
    {
        HostWorld world(width, height, depth);
        // VisitDepth hands the lambda a tag whose Type is the pixel type of that depth, so one
        // body fills all three depths.
        VisitDepth(depth, [&](auto tag) {
            using Pixel = typename decltype(tag)::Type;
            using Channel = ChannelOf<Pixel>;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // The first value stays within 192 to 255, so no pixel of the pattern is
                    // entirely zero and a cleared pixel can be told from a copied one. Pixel (10,
                    // 5) gets 225, 40, 25, 50.
                    const int v[4] = { 255 - (x * 3) % 64, (x * 4) % 256, (y * 5) % 256, (x * y) % 256 };
                    world.At<Pixel>(x, y)
                        = Pixel { FromEightBits<Channel>(v[0]), FromEightBits<Channel>(v[1]),
                              FromEightBits<Channel>(v[2]), FromEightBits<Channel>(v[3]) };
                }
        });
        return world;
    }

    bool AllTransparent(const HostWorld& world)
    {
        // The reference is a newly made world of the same size and depth, so this check rests on a
        // new HostWorld starting out with zero pixels.
        return world.SamePixels(HostWorld(world.width(), world.height(), world.depth()));
    }

    // Pixels of `part` in rect equal those of `whole`, and part is zero elsewhere.
    bool RegionOf(const HostWorld& part, const HostWorld& whole, const HostRect& rect)
    {
        // Comparing bytes keeps this independent of the depth. Both worlds must have the same size
        // and depth, since the offsets are worked out from part alone and then used for whole as
        // well.
        const size_t size = PixelSize(part.depth());
        const auto* a = static_cast<const uint8_t*>(part.world().data);
        const auto* b = static_cast<const uint8_t*>(whole.world().data);
        for (int32_t y = 0; y < part.height(); ++y)
            for (int32_t x = 0; x < part.width(); ++x) {
                // The offset takes rows as packed, without padding: with 8-byte pixels and a width
                // of 64, pixel (10, 5) starts at byte (5 * 64 + 10) * 8 = 2640.
                const size_t at
                    = (static_cast<size_t>(y) * static_cast<size_t>(part.width()) + static_cast<size_t>(x))
                    * size;
                // The rectangle is half open: for { 10, 5, 40, 30 } column 39 is inside and column
                // 40 must already be zero.
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                for (size_t i = 0; i < size; ++i)
                    if (a[at + i] != (inside ? b[at + i] : 0))
                        return false;
            }
        return true;
    }

    class HostRender : public ::testing::Test {
    protected:
        // Renders and checks that every suite and parameter record came back.
        HostWorld Render(
            const HostWorld& input, int32_t frame, const RenderSettings& settings, const EffectParams& params)
        {
            // A render that throws leaves before the balance check, and direct calls of
            // host.Render or host.RenderInto pass it by, so a test that expects a failure has to
            // check Balanced itself.
            HostWorld output = host.Render(input, frame, settings, params);
            EXPECT_TRUE(host.Balanced());
            return output;
        }

        // GoogleTest builds a new fixture for each test, so the host and its last result rectangle
        // do not carry over from one test to the next.
        Host host { LoadedModule() };
    };

    // apply changes settings and parameters that hold their defaults. The tests set protocol and
    // thread count after calling it, so those two are theirs to decide.
    struct Variant {
        const char* name;
        std::function<void(RenderSettings&, EffectParams&)> apply;
    };

    const Variant kVariants[] = {
        { "defaults", [](RenderSettings&, EffectParams&) {} },
        { "turned, floating, wheel",
            [](RenderSettings&, EffectParams& p) {
                p.rotation = 33.3;
                p.floating = 1;
                p.mirroring = 2;
                p.center = Point { 20, 30 };
            } },
        { "downsampled by 2", [](RenderSettings& s, EffectParams&) { s.downsampleX = s.downsampleY = 2; } },
        { "pixel aspect 2", [](RenderSettings& s, EffectParams&) { s.pixelAspectNum = 2; } },
        { "line blur",
            [](RenderSettings& s, EffectParams& p) {
                // A shutter of 180 degrees is open for half a frame. The rotation climbs 40
                // degrees per frame, so it turns by 20 degrees in that time.
                s.shutterAngle = 180;
                p.rotation = Animated({ { 0, 0 }, { 1, 40 } });
            } },
        { "step blur",
            [](RenderSettings& s, EffectParams& p) {
                // 270 degrees keep the shutter open for three quarters of a frame, and the phase
                // of -90 moves its opening a quarter frame earlier, ahead of the first key. Here
                // the size changes during the exposure, not the rotation.
                s.shutterAngle = 270;
                s.shutterPhase = -90;
                p.size = Animated({ { 0, 20 }, { 1, 35 } });
                p.mirroring = 3;
            } },
    };

    TEST_F(HostRender, ClassicAndWholeFrameSmartRenderAgree)
    {
        for (Depth depth : { Depth::Bits8, Depth::Bits16, Depth::Float }) {
            const HostWorld input = Pattern(depth);
            for (const Variant& variant : kVariants) {
                SCOPED_TRACE(std::string(DepthName(depth)) + ", " + variant.name);
                // Settings and parameters are made anew for each variant, so nothing of the
                // previous variant stays in them.
                RenderSettings settings;
                EffectParams params;
                variant.apply(settings, params);
                settings.protocol = Protocol::Classic;
                const HostWorld classic = Render(input, 0, settings, params);
                settings.protocol = Protocol::Smart;
                const HostWorld smart = Render(input, 0, settings, params);
                // The division matters for the downsampled variant, where 64 columns become 32;
                // for the others the factor is 1.
                EXPECT_EQ(classic.width(), input.width() / settings.downsampleX);
                // Without this check, two renders that both came out blank would pass as agreeing.
                EXPECT_FALSE(AllTransparent(classic));
                EXPECT_TRUE(classic.SamePixels(smart));
            }
        }
    }

    TEST_F(HostRender, AKeptDownsampledInputRendersAsTheHostsOwn)
    {
        // Neither side divides evenly by its factor: 65 / 2 leaves 32 columns and 47 / 3 leaves 15
        // rows, so both ways of downsampling must treat the remainder alike.
        const HostWorld input = Pattern(Depth::Bits16, 65, 47);
        RenderSettings settings;
        settings.downsampleX = 2;
        settings.downsampleY = 3;
        EffectParams params;
        params.rotation = 21;
        params.center = Point { 40, 12 };
        const HostWorld kept = Downsample(input, 2, 3);
        HostWorld own;
        HostWorld fromKept;
        // The first call lets the host downsample the full input itself; the second passes a copy
        // already downsampled by the same factors. Both outputs start as default worlds, which
        // RenderInto replaces with frames of the right size.
        host.RenderInto(input, 0, settings, params, own);
        host.RenderInto(input, &kept, 0, settings, params, fromKept);
        EXPECT_EQ(fromKept.width(), 32);
        EXPECT_TRUE(own.SamePixels(fromKept));

        // A copy of another size or depth is refused, not sampled out of bounds.
        const HostWorld stale = Downsample(input, 2, 2);
        // The stale copy is 32 by 23 where 32 by 15 is needed. The width is right, so the height
        // has to be compared too.
        EXPECT_THROW(host.RenderInto(input, &stale, 0, settings, params, fromKept), InputError);
        // This copy has the right size, 32 by 15, and differs from what is needed in its depth
        // alone.
        const HostWorld otherDepth = Downsample(Pattern(Depth::Bits8, 65, 47), 2, 3);
        EXPECT_THROW(host.RenderInto(input, &otherDepth, 0, settings, params, fromKept), InputError);
    }

    TEST_F(HostRender, SmartRegionIsThatRegionOfTheWholeFrame)
    {
        const HostWorld input = Pattern(Depth::Bits16);
        EffectParams params;
        params.rotation = 12;
        params.floating = 1;
        RenderSettings settings;
        // The whole frame is rendered before a region is set, since the loop below changes the
        // same settings object.
        const HostWorld whole = Render(input, 0, settings, params);
        struct Case {
            HostRect roi;
            HostRect clamped;
        };
        // The requests are clamped to the 64 by 48 frame: { -5, -7, 20, 100 } becomes { 0, 0, 20,
        // 48 }. The last case is the single pixel in the bottom right corner.
        const Case cases[] = {
            { { 10, 5, 40, 30 }, { 10, 5, 40, 30 } },
            { { -5, -7, 20, 100 }, { 0, 0, 20, 48 } },
            { { 63, 47, 64, 48 }, { 63, 47, 64, 48 } },
        };
        for (const Case& c : cases) {
            settings.regionOfInterest = c.roi;
            const HostWorld part = Render(input, 0, settings, params);
            // The rectangle belongs to the host's latest render, so it is read before the host
            // renders again.
            const HostRect r = host.lastResultRect();
            EXPECT_TRUE(r.left == c.clamped.left && r.top == c.clamped.top && r.right == c.clamped.right
                && r.bottom == c.clamped.bottom);
            EXPECT_TRUE(RegionOf(part, whole, c.clamped)) << c.roi.left << "," << c.roi.top;
        }
        // A region wholly outside the frame clears the output.
        settings.regionOfInterest = HostRect { 100, 0, 200, 10 };
        EXPECT_TRUE(AllTransparent(Render(input, 0, settings, params)));
    }

    // A frame that already holds another render comes out as a fresh one
    // would, in the same pixels: nothing of the old picture survives, inside
    // the result rectangle or outside it.
    TEST_F(HostRender, AReusedFrameGivesWhatAFreshOneGives)
    {
        const HostWorld input = Pattern(Depth::Float);
        EffectParams params;
        params.rotation = 21;
        EffectParams other;
        other.mirroring = 4;
        // No region stands for the whole frame; the other two lie inside the 64 by 48 frame and
        // wholly to the right of it, so the last one must leave a cleared frame.
        const std::optional<HostRect> regions[]
            = { std::nullopt, HostRect { 10, 5, 40, 30 }, HostRect { 100, 0, 200, 10 } };
        for (Protocol protocol : { Protocol::Classic, Protocol::Smart }) {
            for (const std::optional<HostRect>& region : regions) {
                // Regions are tried with the smart protocol only, so the classic one runs once,
                // for the whole frame.
                if (protocol == Protocol::Classic && region)
                    continue;
                RenderSettings settings;
                settings.protocol = protocol;
                // The frame first receives a picture with another mirroring and no rotation.
                // Left-over pixels of it would make the comparison below fail.
                HostWorld frame = Render(input, 0, RenderSettings {}, other);
                const void* pixels = frame.world().data;
                settings.regionOfInterest = region;
                host.RenderInto(input, 0, settings, params, frame);
                // An unchanged address shows that the frame's own memory was written again. Equal
                // pixels alone would not, since a newly allocated frame would have them too.
                EXPECT_EQ(frame.world().data, pixels);
                EXPECT_TRUE(frame.SamePixels(Render(input, 0, settings, params)))
                    << (protocol == Protocol::Smart ? "smart" : "classic") << (region ? ", region" : "");
            }
        }

        // A frame of another size or depth is made anew.
        HostWorld small(3, 2, Depth::Bits8);
        // The input is a 64 by 48 float world, so both the size and the depth of this 3 by 2 frame
        // are wrong and its memory cannot be kept.
        host.RenderInto(input, 0, RenderSettings {}, params, small);
        EXPECT_TRUE(small.SamePixels(Render(input, 0, RenderSettings {}, params)));
    }

    // A row sink ends up with the frame's final pixels in every row, also
    // where the host clears around a region after the module wrote it, on
    // one thread and on several, into a frame that held another picture.
    // A whole-frame render hands each row on once, from inside iterate.
    TEST_F(HostRender, ARowSinkSeesEveryRowAsTheFrameEndsUp)
    {
        struct Seen {
            HostWorld rows;
            std::vector<int> calls;
        };
        // The lambda captures nothing; its state arrives through the context pointer that RowSink
        // carries beside it.
        const auto copyRows = [](void* context, const World& frame, int32_t first, int32_t count) {
            Seen& seen = *static_cast<Seen*>(context);
            for (int32_t y = first; y < first + count; ++y) {
                // Each side steps by its own rowBytes, and just the visible width is copied, so
                // the two worlds may have different row padding.
                std::memcpy(static_cast<uint8_t*>(seen.rows.world().data)
                        + size_t(y) * size_t(seen.rows.world().rowBytes),
                    static_cast<const uint8_t*>(frame.data) + size_t(y) * size_t(frame.rowBytes),
                    size_t(frame.width) * PixelSize(DepthOfWorld(frame)));
                // The sink may be called from several iterate threads. It takes no lock because
                // each call touches only the rows and counters it was given, which holds as long
                // as no row is handed over by two threads at once.
                ++seen.calls[size_t(y)];
            }
        };
        const HostWorld input = Pattern(Depth::Bits8);
        EffectParams params;
        params.rotation = 21;
        EffectParams other;
        other.mirroring = 4;
        const std::optional<HostRect> regions[] = { std::nullopt, HostRect { 10, 5, 40, 30 },
            HostRect { 0, 0, 64, 30 }, HostRect { 100, 0, 200, 10 } };
        for (unsigned threads : { 1u, 4u }) {
            for (Protocol protocol : { Protocol::Classic, Protocol::Smart }) {
                for (const std::optional<HostRect>& region : regions) {
                    if (protocol == Protocol::Classic && region)
                        continue;
                    RenderSettings settings;
                    settings.protocol = protocol;
                    settings.threads = threads;
                    settings.regionOfInterest = region;
                    // This first render uses default settings and no sink, so its rows are not
                    // counted.
                    HostWorld frame = Render(input, 0, RenderSettings {}, other);
                    Seen seen { HostWorld(frame.width(), frame.height(), Depth::Bits8),
                        std::vector<int>(size_t(frame.height())) };
                    // The copy starts as 0xAB bytes rather than zeros. A cleared row that never
                    // reached the sink would otherwise look right by chance.
                    std::memset(seen.rows.world().data, 0xAB,
                        size_t(seen.rows.world().rowBytes) * size_t(frame.height()));
                    const RowSink sink { copyRows, &seen };
                    host.RenderInto(input, nullptr, 0, settings, params, frame, &sink);
                    const std::string what = std::string(protocol == Protocol::Smart ? "smart" : "classic")
                        + (region ? ", region" : "") + " on " + std::to_string(threads) + " threads";
                    EXPECT_TRUE(seen.rows.SamePixels(frame)) << what;
                    EXPECT_TRUE(frame.SamePixels(Render(input, 0, settings, params))) << what;
                    // A minimum of 1 means that no row was left out, and also that at least one
                    // row came exactly once, so handing the whole frame over twice fails here.
                    EXPECT_EQ(*std::min_element(seen.calls.begin(), seen.calls.end()), 1) << what;
                    // With a region a row may come twice, once from the module and again after the
                    // host has cleared around it, so the upper limit holds for whole frames alone.
                    if (!region) {
                        EXPECT_EQ(*std::max_element(seen.calls.begin(), seen.calls.end()), 1) << what;
                    }
                }
            }
        }
    }

    TEST_F(HostRender, ShutterPhaseMattersOnlyWithAnOpenShutter)
    {
        const HostWorld input = Pattern(Depth::Bits8);
        EffectParams params;
        // The rotation moves 45 degrees per frame and is still moving at frame 1, so a shift in
        // time would change the picture if the shutter were open.
        params.rotation = Animated({ { 0, 0 }, { 2, 90 } });
        RenderSettings settings;
        const HostWorld still = Render(input, 1, settings, params);
        for (double phase : { -360.0, -45.0, 90.0, 360.0 }) {
            settings.shutterPhase = phase;
            EXPECT_TRUE(Render(input, 1, settings, params).SamePixels(still)) << phase;
        }
        // Half a frame of exposure covers 22.5 degrees. With phase 0 it runs from 45 to 67.5; a
        // phase of 90 shifts it by a quarter frame, to 56.25 up to 78.75, so the two pictures must
        // differ.
        settings.shutterAngle = 180;
        settings.shutterPhase = 0;
        const HostWorld open = Render(input, 1, settings, params);
        settings.shutterPhase = 90;
        EXPECT_FALSE(Render(input, 1, settings, params).SamePixels(open));
    }

    // Check-outs at time t read frame t / step: rotation keyed 0 at frame 0
    // and 60 at frame 6 is 30 at frame 3, whatever the frame rate.
    TEST_F(HostRender, ParametersAreReadAtTheirFrame)
    {
        const HostWorld input = Pattern(Depth::Float);
        EffectParams keyed, constant;
        keyed.rotation = Animated({ { 0, 0 }, { 6, 60 } });
        // Frame 3 is halfway between the keys, which puts the center at (25, 16), the constant it
        // is compared with.
        keyed.center = AnimatedPoint({ { 0, 10, 10 }, { 6, 40, 22 } });
        constant.rotation = 30;
        constant.center = Point { 25, 16 };
        // The rates are a whole one, a fractional one and a very slow one: at 5/20000 a single
        // frame lasts 4000 seconds. An error in turning time back into a frame would move the
        // parameters off the halfway point.
        for (auto [num, den] : { std::pair { 24, 1u }, { 30000, 1001u }, { 5, 20000u } }) {
            RenderSettings settings;
            settings.fpsNum = num;
            settings.fpsDen = den;
            EXPECT_TRUE(Render(input, 3, settings, keyed).SamePixels(Render(input, 0, settings, constant)))
                << num << "/" << den;
        }
    }

    // With keys that come back to the same values one frame later, a 360
    // degree shutter sees equal values at both ends and renders as a still;
    // half open it sees them differ.
    TEST_F(HostRender, BlurBetweenEqualValuesIsTheStillFrame)
    {
        const HostWorld input = Pattern(Depth::Bits8);
        EffectParams returning;
        // The middle keys lie far from the outer ones. At half a frame the rotation is 50, the
        // size 40 and the center (10, 5), so the 180 degree shutter ends on values unlike those it
        // started from.
        returning.rotation = Animated({ { 0, 10 }, { 0.5, 50 }, { 1, 10 } });
        returning.size = Animated({ { 0, 25 }, { 0.5, 40 }, { 1, 25 } });
        returning.center = AnimatedPoint({ { 0, 30, 20 }, { 0.5, 10, 5 }, { 1, 30, 20 } });
        EffectParams still;
        still.rotation = 10;
        still.size = 25;
        still.center = Point { 30, 20 };
        RenderSettings settings;
        const HostWorld expected = Render(input, 0, settings, still);
        settings.shutterAngle = 360;
        // At 360 degrees the ends are frames 0 and 1, where the keys agree. The expected still
        // shows that the excursion between them leaves no trace.
        EXPECT_TRUE(Render(input, 0, settings, returning).SamePixels(expected));
        settings.shutterAngle = 180;
        EXPECT_FALSE(Render(input, 0, settings, returning).SamePixels(expected));
    }

    TEST_F(HostRender, FaultsReachTheModuleAndEverySuiteComesBack)
    {
        struct Case {
            const char* name;
            Depth depth;
            Protocol protocol;
            std::function<void(Faults&, RenderSettings&)> set;
            int32_t command; // 0: the render succeeds
            HostError code;
        };
        // The check-out faults count from 0: layer check-out 0 is the probe and 1 the one after
        // it. Both must surface from the pre-render command, while the failing fill surfaces from
        // the render command that follows.
        const Case cases[] = {
            { "no sampler", Depth::Bits8, Protocol::Classic,
                [](Faults& f, RenderSettings&) { f.refusedSuites = { HOST_SUITE_SAMPLING8 }; },
                kCommandRender, kHostErrInternal },
            { "no iterate", Depth::Bits16, Protocol::Smart,
                [](Faults& f, RenderSettings&) { f.refusedSuites = { HOST_SUITE_ITERATE16 }; },
                kCommandSmartRender, kHostErrInternal },
            { "no world suite: 16-bit from the flags", Depth::Bits16, Protocol::Classic,
                [](Faults& f, RenderSettings&) { f.refusedSuites = { HOST_SUITE_WORLD }; }, 0, 0 },
            // The fallback cannot tell float from 8-bit; the host refuses the
            // 8-bit routines on a float world instead of misreading it.
            { "no world suite: float", Depth::Float, Protocol::Classic,
                [](Faults& f, RenderSettings&) { f.refusedSuites = { HOST_SUITE_WORLD }; }, kCommandRender,
                kBadCallbackArgument },
            { "parameter check-out", Depth::Float, Protocol::Classic,
                [](Faults& f, RenderSettings&) { f.failParamCheckoutAt = 4; }, kCommandRender,
                kInjectedFault },
            { "probe layer check-out", Depth::Bits8, Protocol::Smart,
                [](Faults& f, RenderSettings&) { f.failLayerCheckoutAt = 0; }, kCommandSmartPreRender,
                kInjectedFault },
            { "second layer check-out", Depth::Bits8, Protocol::Smart,
                [](Faults& f, RenderSettings&) { f.failLayerCheckoutAt = 1; }, kCommandSmartPreRender,
                kInjectedFault },
            { "fill of an empty request", Depth::Bits8, Protocol::Smart,
                [](Faults& f, RenderSettings& s) {
                    f.failFill = true;
                    // Left and right are both 10, so the request has no width although it lies
                    // inside the 16 by 12 frame. The failing fill is reached through this empty
                    // request.
                    s.regionOfInterest = HostRect { 10, 10, 10, 20 };
                },
                kCommandSmartRender, kInjectedFault },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case gets a host of its own. The faults therefore never touch the fixture's
            // host, which renders the reference picture below.
            Host faulty(LoadedModule());
            RenderSettings settings;
            settings.protocol = c.protocol;
            c.set(faulty.faults, settings);
            const HostWorld input = Pattern(c.depth, 16, 12);
            if (c.command == 0) {
                const HostWorld output = faulty.Render(input, 0, settings, {});
                // The reference comes from the host without faults and over the smart protocol, so
                // a wrong guess at the depth on the classic path cannot repeat itself in both
                // pictures.
                settings.protocol = Protocol::Smart;
                EXPECT_TRUE(output.SamePixels(host.Render(input, 0, settings, {})));
            } else {
                // The exception is caught by hand because the command and the code it carries are
                // checked too. If nothing is thrown, ADD_FAILURE reports it.
                try {
                    faulty.Render(input, 0, settings, {});
                    ADD_FAILURE() << "the render succeeded";
                } catch (const RenderError& error) {
                    EXPECT_EQ(error.command, c.command);
                    EXPECT_EQ(error.code, c.code);
                }
            }
            // This runs after success and failure alike: a module that stops halfway must still
            // have given back what it had checked out.
            EXPECT_TRUE(faulty.Balanced());
        }
    }

    TEST_F(HostRender, RefusesSettingsOutsideTheirRange)
    {
        const HostWorld input = Pattern(Depth::Bits8, 8, 8);
        struct Case {
            std::function<void(RenderSettings&)> set;
            int32_t frame;
            const char* message;
        };
        // Each setter spoils one setting and leaves the rest at their defaults, so the message
        // names the cause. A downsampling of 9 is refused because 8 / 9 leaves no column; the last
        // case keeps the settings and asks for a frame number that is too large.
        const Case cases[] = {
            { [](RenderSettings& s) { s.shutterAngle = 720.5; }, 0, "shutter angle" },
            { [](RenderSettings& s) { s.shutterPhase = -361; }, 0, "shutter phase" },
            { [](RenderSettings& s) { s.downsampleX = 9; }, 0, "leaves nothing" },
            { [](RenderSettings& s) { s.pixelAspectNum = 0; }, 0, "pixel aspect" },
            { [](RenderSettings& s) { s.fpsNum = 0; }, 0, "frame rate" },
            { [](RenderSettings&) {}, 30000000, "frame 30000000" },
        };
        for (const Case& c : cases) {
            RenderSettings settings;
            c.set(settings);
            EXPECT_MESSAGE(InputError, host.Render(input, c.frame, settings, {}), c.message);
        }
        // A default HostWorld has no pixels; the settings are fine here, so the input itself must
        // be refused.
        EXPECT_MESSAGE(InputError, host.Render(HostWorld(), 0, {}, {}), "empty");
    }

    // The per-pixel calls of one frame share its sample context on several
    // iterate threads: the picture equals the one-thread picture for the
    // still routine and both blurs at every depth, in both protocols. Under
    // ThreadSanitizer (the tsan preset) a race between the calls shows here.
    TEST_F(HostRender, SeveralIterateThreadsPaintTheOneThreadPicture)
    {
        for (Depth depth : { Depth::Bits8, Depth::Bits16, Depth::Float }) {
            const HostWorld input = Pattern(depth);
            for (const Variant& variant : kVariants) {
                for (Protocol protocol : { Protocol::Classic, Protocol::Smart }) {
                    SCOPED_TRACE(std::string(DepthName(depth)) + ", " + variant.name
                        + (protocol == Protocol::Smart ? ", smart" : ", classic"));
                    RenderSettings settings;
                    EffectParams params;
                    variant.apply(settings, params);
                    settings.protocol = protocol;
                    // The one-thread picture is the reference, and thread count is the sole
                    // difference between the two renders.
                    settings.threads = 1;
                    const HostWorld one = Render(input, 0, settings, params);
                    settings.threads = 4;
                    EXPECT_TRUE(Render(input, 0, settings, params).SamePixels(one));
                }
            }
        }
    }

    // The module declares that several commands may run at once: hosts on
    // separate threads render through the one loaded module at the same
    // time, each with its own iterate threads, and get the pictures they get
    // one after the other.
    TEST(HostRenderAtOnce, HostsOnSeveralThreadsShareTheModule)
    {
        const HostWorld input = Pattern(Depth::Bits16, 40, 30);
        RenderSettings settings;
        settings.shutterAngle = 180;
        settings.threads = 2;
        EffectParams params;
        // Rotation and size differ from frame to frame, by 22.5 degrees and 3.75 in size. If one
        // host saw another's parameters, its picture would not match its own frame.
        params.rotation = Animated({ { 0, 0 }, { 4, 90 } });
        params.size = Animated({ { 0, 15 }, { 4, 30 } });
        constexpr int kFrames = 4;
        std::vector<HostWorld> alone;
        for (int frame = 0; frame < kFrames; ++frame)
            alone.push_back(Host(LoadedModule()).Render(input, frame, settings, params));

        // The vector has its full size before a thread starts, so each thread assigns to its own
        // element and nothing is reallocated meanwhile.
        std::vector<HostWorld> together(kFrames);
        std::vector<std::thread> threads;
        for (int frame = 0; frame < kFrames; ++frame)
            threads.emplace_back([&, frame] {
                // Each thread makes its own host and takes frame by value, as the loop variable
                // moves on while the thread runs. Shared are the loaded module and the input,
                // settings and parameters, which are read only.
                Host host(LoadedModule());
                together[size_t(frame)] = host.Render(input, frame, settings, params);
            });
        // Joining comes before the comparison, since until then a thread may still be writing its
        // picture.
        for (std::thread& thread : threads)
            thread.join();
        for (int frame = 0; frame < kFrames; ++frame)
            EXPECT_TRUE(together[size_t(frame)].SamePixels(alone[size_t(frame)])) << frame;
    }

} // namespace
} // namespace minihost
