/*
 * Samples very small worlds at 16.16 positions and compares the result exactly, without a
 * tolerance. Some expected values are worked out by hand; the others come from ContractBlend, a
 * plain version of the blend for one channel. ExpectContractBlend feeds it random pixels at
 * positions where no neighbour clamps, and ExpectClampedBlendEverywhere walks across and beyond
 * the edges. Both take the sampler as an argument, so the SSE2 and AVX2 builds go through the same
 * checks, and AVX2 code is called only after ProcessorHasAvx2 has said yes.
 */
#include "minihost/Sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <type_traits>
#include <vector>

namespace minihost {
namespace {

    // Fractions in 16.16, where 0x10000 is one pixel: 0x8000 is 0.5 and 0x4000 is 0.25.
    constexpr HostFixed kHalf = 0x8000;
    constexpr HostFixed kQuarter = 0x4000;
    constexpr HostFixed kOne = 0x10000;

    // The parameter's type hangs on Pixel, which the compiler cannot deduce from it, so callers
    // must name the pixel type.
    template <typename Pixel> Pixel Grey(decltype(Pixel::alpha) v) { return Pixel { v, v, v, v }; }

    // The builds of the sampler this processor runs: SSE2 always, AVX2 where
    // it has it.
    template <typename Pixel> std::vector<SamplerFunction<Pixel>> Builds()
    {
        // The check has to come before any use: an AVX2 instruction on a processor without it ends
        // the process.
        if (ProcessorHasAvx2())
            return { &SubpixelSampleSse2<Pixel>, &SubpixelSampleAvx2<Pixel> };
        return { &SubpixelSampleSse2<Pixel> };
    }

    // A 2 x 2 world of p00 p10 / p01 p11 (grey), sampled at (fx, fy).
    template <typename Pixel> struct Square {
        using Channel = decltype(Pixel::alpha);
        Square(Channel p00, Channel p10, Channel p01, Channel p11)
            : world(2, 2, kDepthOf<Pixel>)
        {
            world.template At<Pixel>(0, 0) = Grey<Pixel>(p00);
            world.template At<Pixel>(1, 0) = Grey<Pixel>(p10);
            world.template At<Pixel>(0, 1) = Grey<Pixel>(p01);
            world.template At<Pixel>(1, 1) = Grey<Pixel>(p11);
            // Points into this same object, so a copied Square would go on sampling the world of
            // the one it was copied from.
            params.sourceWorld = &world.world();
        }
        // Samples once and returns red. All channels of a grey pixel are equal, so alpha and blue
        // must agree as well, which catches a mixed-up channel order at little cost.
        Channel At(HostFixed fx, HostFixed fy)
        {
            Pixel out {};
            EXPECT_EQ(sampler(nullptr, fx, fy, &params, &out), kHostErrNone);
            EXPECT_EQ(out.alpha, out.blue);
            return out.red;
        }
        HostWorld world;
        SamplingParams params {};
        // Starts as the build that SubpixelSampler picks for this processor. A test may put
        // another in its place before it calls At.
        SamplerFunction<Pixel> sampler = SubpixelSampler<Pixel>();
    };

    TEST(Sampler, IntegerDepthsRoundTheExactBlendHalfUp)
    {
        Square<Pixel8> eight(0, 255, 200, 100);
        EXPECT_EQ(eight.At(0, 0), 0);
        // Exactly on the last pixel. The neighbours to the right and below lie outside the world
        // but carry weight 0.
        EXPECT_EQ(eight.At(kOne, kOne), 100);
        EXPECT_EQ(eight.At(kHalf, 0), 128); // 127.5
        EXPECT_EQ(eight.At(1, 0), 0); // 255 / 65536
        EXPECT_EQ(eight.At(0xFFFF, 0), 255); // 254.996
        // 0 * 9/16 + 255 * 3/16 + 200 * 3/16 + 100 * 1/16 = 91.5625
        EXPECT_EQ(eight.At(kQuarter, kQuarter), 92);

        // With neighbours 0 and 1 the result is the rounding alone: 0.5 goes up to 1 and 0.25 down
        // to 0.
        Square<Pixel16> sixteen(0, 1, 32768, 32768);
        EXPECT_EQ(sixteen.At(kHalf, 0), 1); // 0.5
        EXPECT_EQ(sixteen.At(kQuarter, 0), 0); // 0.25
        EXPECT_EQ(sixteen.At(0, kHalf), 16384);
    }

    TEST(Sampler, FloatBlendsInDouble)
    {
        // These values and weights are exact in binary, so plain equality is fair. At the centre
        // all four weigh a quarter: 1.75 / 4 = 0.4375.
        Square<PixelFloat> square(0.0f, 1.0f, 0.5f, 0.25f);
        EXPECT_EQ(square.At(kQuarter, 0), 0.25f);
        EXPECT_EQ(square.At(kHalf, kHalf), 0.4375f);
        const double a = 0x1234 / 65536.0;
        EXPECT_EQ(square.At(0x1234, 0), static_cast<float>(0.0 * (1.0 - a) + 1.0 * a));
    }

    // The sampler's promise, one channel at a time, as the host's contract
    // writes it.
    template <typename Channel>
    Channel ContractBlend(Channel p00, Channel p10, Channel p01, Channel p11, uint32_t ax, uint32_t ay)
    {
        // All steps are in double with one narrowing at the end. Since results are compared for
        // equality, rounding to float earlier or regrouping the terms could change the last bit.
        if constexpr (std::is_floating_point_v<Channel>) {
            const double a = ax / 65536.0;
            const double b = ay / 65536.0;
            const double top = double(p00) * (1.0 - a) + double(p10) * a;
            const double bottom = double(p01) * (1.0 - a) + double(p11) * a;
            return static_cast<Channel>(top * (1.0 - b) + bottom * b);
        } else {
            // The two weights of an axis add up to 65536, so after both axes the sum is scaled by
            // 2^32. A channel of 65535 then needs 48 bits, hence the 64-bit arithmetic.
            const uint64_t top = uint64_t(p00) * (65536u - ax) + uint64_t(p10) * ax;
            const uint64_t bottom = uint64_t(p01) * (65536u - ax) + uint64_t(p11) * ax;
            // Adding 2^31, half of the scale, rounds halves up. For 0 and 255 at ax = 32768, ay =
            // 0 the sum is 255 * 2^31; with 2^31 more it is 2^39, and the shift leaves 128.
            return static_cast<Channel>((top * (65536u - ay) + bottom * ay + (uint64_t(1) << 31)) >> 32);
        }
    }

    // Every channel of every depth against the contract, over random
    // neighbours (the extremes of the channel's range among them) and random
    // fractions (0 and 0xFFFF among them), each channel with values of its own.
    template <typename Pixel> void ExpectContractBlend(std::mt19937& random, SamplerFunction<Pixel> sampler)
    {
        using Channel = decltype(Pixel::alpha);
        const auto channel = [&random]() -> Channel {
            if constexpr (std::is_floating_point_v<Channel>) {
                // Reaches below 0 and above 1, so a sampler that clamps float channels to that
                // range fails.
                return std::uniform_real_distribution<float>(-2.0f, 3.0f)(random);
            } else {
                // Five of eight draws take an extreme. The cast keeps the low bits, so for an
                // 8-bit channel 32768 turns into 0 and 65535 into 255.
                const uint32_t extremes[] = { 0, 1, 255, 32768, 65535 };
                const uint32_t pick = random() % 8;
                const uint32_t value = pick < 5 ? extremes[pick] : static_cast<uint32_t>(random());
                return static_cast<Channel>(value);
            }
        };
        const auto fraction = [&random]() -> uint32_t {
            // A quarter of the draws are 0 and a quarter 0xFFFF, the two ends of the weights,
            // where a slip in 65536 - a would show.
            const uint32_t pick = random() % 4;
            return pick == 0 ? 0u : pick == 1 ? 0xFFFFu : random() & 0xFFFFu;
        };
        HostWorld world(2, 2, kDepthOf<Pixel>);
        SamplingParams params {};
        params.sourceWorld = &world.world();
        for (int round = 0; round < 20000; ++round) {
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 2; ++x)
                    world.At<Pixel>(x, y) = Pixel { channel(), channel(), channel(), channel() };
            // Both fractions stay below one pixel, so the position lies in pixel (0, 0) and the
            // four neighbours are exactly the four pixels of the world.
            const uint32_t ax = fraction();
            const uint32_t ay = fraction();
            Pixel out {};
            ASSERT_EQ(sampler(nullptr, HostFixed(ax), HostFixed(ay), &params, &out), kHostErrNone);
            const Pixel& p00 = world.At<Pixel>(0, 0);
            const Pixel& p10 = world.At<Pixel>(1, 0);
            const Pixel& p01 = world.At<Pixel>(0, 1);
            const Pixel& p11 = world.At<Pixel>(1, 1);
            const auto expect = [&](Channel Pixel::*c, const char* name) {
                EXPECT_EQ(out.*c, ContractBlend(p00.*c, p10.*c, p01.*c, p11.*c, ax, ay))
                    << name << " at round " << round << ", ax " << ax << ", ay " << ay;
            };
            expect(&Pixel::alpha, "alpha");
            expect(&Pixel::red, "red");
            expect(&Pixel::green, "green");
            expect(&Pixel::blue, "blue");
            // Stops after the first bad round, as up to 20000 rounds could fail alike. HasFailure
            // looks at the whole test, so once one call has failed, a later one ends after its
            // first round.
            if (::testing::Test::HasFailure())
                return;
        }
    }

    // Both builds of the sampler, each against the contract: the SSE2 one
    // that any processor runs, and the AVX2 one where this processor has it.
    TEST(Sampler, EveryChannelBlendsExactlyAsTheContractSays)
    {
        // A fixed seed makes a reported round repeatable. The generator runs on from call to call,
        // so adding or moving a call changes the draws of those after it.
        std::mt19937 random(20240611);
        ExpectContractBlend<Pixel8>(random, &SubpixelSampleSse2<Pixel8>);
        ExpectContractBlend<Pixel16>(random, &SubpixelSampleSse2<Pixel16>);
        ExpectContractBlend<PixelFloat>(random, &SubpixelSampleSse2<PixelFloat>);
        if (!ProcessorHasAvx2()) {
            std::printf("this processor has no AVX2: only the SSE2 sampler was checked\n");
            return;
        }
        ExpectContractBlend<Pixel8>(random, &SubpixelSampleAvx2<Pixel8>);
        ExpectContractBlend<Pixel16>(random, &SubpixelSampleAvx2<Pixel16>);
        ExpectContractBlend<PixelFloat>(random, &SubpixelSampleAvx2<PixelFloat>);
        // Having checked both builds, also check that the choice falls on the faster one where the
        // processor has it.
        EXPECT_EQ(SubpixelSampler<Pixel8>(), &SubpixelSampleAvx2<Pixel8>);
    }

    TEST(Sampler, ClampsNeighboursIntoTheWorld)
    {
        for (SamplerFunction<Pixel8> sampler : Builds<Pixel8>()) {
            Square<Pixel8> square(10, 20, 30, 40);
            square.sampler = sampler;
            EXPECT_EQ(square.At(-5 * kOne, -5 * kOne), 10);
            EXPECT_EQ(square.At(-kHalf, 0), 10); // x0 = -1: both columns clamp to 0
            // x is 1.5, so the columns are 1 and 2, and 2 clamps back to 1. Both then read 20.
            EXPECT_EQ(square.At(kOne + kHalf, 0), 20);
            // Far outside, but 20000 * 65536 = 1310720000 still fits a signed 32-bit value.
            EXPECT_EQ(square.At(20000 * kOne, 1000 * kOne), 40);
            // The ends of the type. The lower neighbour's row is 32767 + 1, which must be worked
            // out in more than 16 bits. Left column and bottom row give 30.
            EXPECT_EQ(square.At(INT32_MIN, INT32_MAX), 30);
        }
        for (SamplerFunction<Pixel16> sampler : Builds<Pixel16>()) {
            // With a single pixel all four neighbours clamp to it, so every position must give its
            // value back unchanged, whatever the weights.
            HostWorld one(1, 1, Depth::Bits16);
            one.At<Pixel16>(0, 0) = Grey<Pixel16>(1234);
            SamplingParams params {};
            params.sourceWorld = &one.world();
            for (HostFixed f : { 0, kHalf, -kHalf, 7 * kOne + 3 }) {
                Pixel16 out {};
                EXPECT_EQ(sampler(nullptr, f, -f, &params, &out), kHostErrNone);
                EXPECT_EQ(out.green, 1234) << f;
            }
        }
    }

    // Positions inside the world (where no neighbour clamps), on its last
    // columns and rows, and outside it on every side: each channel is the
    // contract's blend of the neighbours clamped into the world. The world is
    // 5 x 4 pixels in rows of 7, so a sampler that steps rows by the width
    // instead of the row bytes reads the wrong pixels.
    template <typename Pixel> void ExpectClampedBlendEverywhere(SamplerFunction<Pixel> sampler)
    {
        using Channel = decltype(Pixel::alpha);
        constexpr int32_t kWidth = 5;
        constexpr int32_t kHeight = 4;
        HostWorld storage(7, kHeight, kDepthOf<Pixel>);
        std::mt19937 random(5);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                // Whole numbers up to 255 fit every depth, floats included. Columns 5 and 6 are
                // filled too, so reading past the narrowed width brings in values that do not
                // belong.
                const auto value = [&random] { return static_cast<Channel>(random() % 256); };
                storage.At<Pixel>(x, y) = Pixel { value(), value(), value(), value() };
            }
        }
        // A copy of the description with a smaller width. It keeps the row bytes and still uses
        // storage's pixels, so storage must outlive it.
        World world = storage.world();
        world.width = kWidth;
        SamplingParams params {};
        params.sourceWorld = &world;
        const auto at = [&storage](int32_t x, int32_t y) -> const Pixel& {
            return storage.At<Pixel>(std::clamp(x, 0, kWidth - 1), std::clamp(y, 0, kHeight - 1));
        };
        // From two pixels before the world to just short of one past its far edge, so y0 runs from
        // -2 to 4. The odd part of the step makes the fraction differ from one position to the
        // next instead of repeating quarters.
        for (HostFixed fy = -2 * kOne + 0x0321; fy < (kHeight + 1) * kOne; fy += kQuarter + 0x0111) {
            for (HostFixed fx = -2 * kOne + 0x1234; fx < (kWidth + 1) * kOne; fx += kQuarter + 0x0777) {
                Pixel out {};
                ASSERT_EQ(sampler(nullptr, fx, fy, &params, &out), kHostErrNone);
                // The shift rounds down for negative positions too: -0.5 is -32768, which gives x0
                // = -1, and the mask below gives 0x8000, so -1 + 0.5. A division would round to 0
                // and pair the wrong neighbours with the fraction.
                const int32_t x0 = fx >> 16;
                const int32_t y0 = fy >> 16;
                const uint32_t ax = uint32_t(fx) & 0xFFFFu;
                const uint32_t ay = uint32_t(fy) & 0xFFFFu;
                const Pixel &p00 = at(x0, y0), &p10 = at(x0 + 1, y0), &p01 = at(x0, y0 + 1),
                            &p11 = at(x0 + 1, y0 + 1);
                for (Channel Pixel::*c : { &Pixel::alpha, &Pixel::red, &Pixel::green, &Pixel::blue })
                    EXPECT_EQ(out.*c, ContractBlend(p00.*c, p10.*c, p01.*c, p11.*c, ax, ay))
                        << "at " << fx << ", " << fy;
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }

    TEST(Sampler, InsideAndAtTheEdgesBlendsTheNeighboursClampedIntoTheWorld)
    {
        // The pixel type is deduced from the function pointer, so each loop needs to name it only
        // once.
        for (SamplerFunction<Pixel8> sampler : Builds<Pixel8>())
            ExpectClampedBlendEverywhere(sampler);
        for (SamplerFunction<Pixel16> sampler : Builds<Pixel16>())
            ExpectClampedBlendEverywhere(sampler);
        for (SamplerFunction<PixelFloat> sampler : Builds<PixelFloat>())
            ExpectClampedBlendEverywhere(sampler);
    }

    TEST(Sampler, RefusesWhatItCannotSample)
    {
        // An 8-bit world offered to the 16-bit samplers, which must refuse it rather than read its
        // bytes as wider pixels.
        Square<Pixel8> square(1, 2, 3, 4);
        for (SamplerFunction<Pixel16> sampler : Builds<Pixel16>()) {
            Pixel16 deep {};
            EXPECT_EQ(sampler(nullptr, 0, 0, &square.params, &deep), kBadCallbackArgument);
        }
        for (SamplerFunction<Pixel8> sampler : Builds<Pixel8>()) {
            // Zeroed, so its source world is null for the first call. It gets a world only further
            // down.
            SamplingParams none {};
            Pixel8 out {};
            EXPECT_EQ(sampler(nullptr, 0, 0, &none, &out), kBadCallbackArgument);
            EXPECT_EQ(sampler(nullptr, 0, 0, &square.params, nullptr), kBadCallbackArgument);
            // Three rows but no columns: there is no pixel to clamp to, so even position (0, 0)
            // has to be refused.
            HostWorld empty(0, 3, Depth::Bits8);
            none.sourceWorld = &empty.world();
            EXPECT_EQ(sampler(nullptr, 0, 0, &none, &out), kBadCallbackArgument);
        }
    }

} // namespace
} // namespace minihost
