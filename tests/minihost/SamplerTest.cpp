#include "minihost/Sampler.h"

#include <gtest/gtest.h>

namespace minihost {
namespace {

    constexpr HostFixed kHalf = 0x8000;
    constexpr HostFixed kQuarter = 0x4000;
    constexpr HostFixed kOne = 0x10000;

    template <typename Pixel> Pixel Grey(decltype(Pixel::alpha) v) { return Pixel { v, v, v, v }; }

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
            params.sourceWorld = &world.world();
        }
        Channel At(HostFixed fx, HostFixed fy)
        {
            Pixel out {};
            EXPECT_EQ(SubpixelSample<Pixel>(nullptr, fx, fy, &params, &out), kHostErrNone);
            EXPECT_EQ(out.alpha, out.blue);
            return out.red;
        }
        HostWorld world;
        SamplingParams params {};
    };

    TEST(Sampler, IntegerDepthsRoundTheExactBlendHalfUp)
    {
        Square<Pixel8> eight(0, 255, 200, 100);
        EXPECT_EQ(eight.At(0, 0), 0);
        EXPECT_EQ(eight.At(kOne, kOne), 100);
        EXPECT_EQ(eight.At(kHalf, 0), 128); // 127.5
        EXPECT_EQ(eight.At(1, 0), 0); // 255 / 65536
        EXPECT_EQ(eight.At(0xFFFF, 0), 255); // 254.996
        // 0 * 9/16 + 255 * 3/16 + 200 * 3/16 + 100 * 1/16 = 91.5625
        EXPECT_EQ(eight.At(kQuarter, kQuarter), 92);

        Square<Pixel16> sixteen(0, 1, 32768, 32768);
        EXPECT_EQ(sixteen.At(kHalf, 0), 1); // 0.5
        EXPECT_EQ(sixteen.At(kQuarter, 0), 0); // 0.25
        EXPECT_EQ(sixteen.At(0, kHalf), 16384);
    }

    TEST(Sampler, FloatBlendsInDouble)
    {
        Square<PixelFloat> square(0.0f, 1.0f, 0.5f, 0.25f);
        EXPECT_EQ(square.At(kQuarter, 0), 0.25f);
        EXPECT_EQ(square.At(kHalf, kHalf), 0.4375f);
        const double a = 0x1234 / 65536.0;
        EXPECT_EQ(square.At(0x1234, 0), static_cast<float>(0.0 * (1.0 - a) + 1.0 * a));
    }

    TEST(Sampler, ClampsNeighboursIntoTheWorld)
    {
        Square<Pixel8> square(10, 20, 30, 40);
        EXPECT_EQ(square.At(-5 * kOne, -5 * kOne), 10);
        EXPECT_EQ(square.At(-kHalf, 0), 10); // x0 = -1: both columns clamp to 0
        EXPECT_EQ(square.At(kOne + kHalf, 0), 20);
        EXPECT_EQ(square.At(20000 * kOne, 1000 * kOne), 40);
        EXPECT_EQ(square.At(INT32_MIN, INT32_MAX), 30);

        HostWorld one(1, 1, Depth::Bits16);
        one.At<Pixel16>(0, 0) = Grey<Pixel16>(1234);
        SamplingParams params {};
        params.sourceWorld = &one.world();
        for (HostFixed f : { 0, kHalf, -kHalf, 7 * kOne + 3 }) {
            Pixel16 out {};
            EXPECT_EQ(SubpixelSample<Pixel16>(nullptr, f, -f, &params, &out), kHostErrNone);
            EXPECT_EQ(out.green, 1234) << f;
        }
    }

    TEST(Sampler, RefusesWhatItCannotSample)
    {
        Square<Pixel8> square(1, 2, 3, 4);
        Pixel16 deep {};
        EXPECT_EQ(SubpixelSample<Pixel16>(nullptr, 0, 0, &square.params, &deep), kBadCallbackArgument);
        SamplingParams none {};
        Pixel8 out {};
        EXPECT_EQ(SubpixelSample<Pixel8>(nullptr, 0, 0, &none, &out), kBadCallbackArgument);
        HostWorld empty(0, 3, Depth::Bits8);
        none.sourceWorld = &empty.world();
        EXPECT_EQ(SubpixelSample<Pixel8>(nullptr, 0, 0, &none, &out), kBadCallbackArgument);
    }

} // namespace
} // namespace minihost
