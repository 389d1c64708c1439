// A stand-in for the host's sub-pixel sampler and square root: records every
// position it is asked for and answers with scripted pixels and codes. The
// effect handle points back at the double, so the sampler finds its own
// instance.
#pragma once

#include "host/HostInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ornavel::test {

template <typename Pixel> class SamplerDouble {
public:
    struct Call {
        HostFixed x;
        HostFixed y;
        const SamplingParams* params;
        Pixel* pixel;
    };
    struct Answer {
        Pixel pixel {};
        HostError code = 0;
        bool writes = true; // false: the call leaves the pixel as it finds it
    };

    SamplerDouble()
    {
        utilities_.squareRoot = SquareRoot;
        callInfo_.utilities = &utilities_;
        squareRoots = 0;
    }
    SamplerDouble(const SamplerDouble&) = delete;
    SamplerDouble& operator=(const SamplerDouble&) = delete;

    // Answer i serves call i; the last one serves every later call.
    std::vector<Answer> script { Answer {} };
    std::vector<Call> calls;
    // Square roots taken through the call info since the double was made.
    static inline int squareRoots = 0;

    // Points the context's sampler and effect handle at this double, and its
    // call info too unless the context brings its own (a test's square root).
    void Attach(SampleContext<Pixel>& context)
    {
        context.effectHandle = reinterpret_cast<HostEffectRef>(this);
        context.sampleFunction = Sample;
        if (context.callInfo == nullptr)
            context.callInfo = &callInfo_;
    }

private:
    static HostError Sample(
        HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, Pixel* pixel)
    {
        auto& self = *reinterpret_cast<SamplerDouble*>(effect);
        const Answer& answer = self.script[std::min(self.calls.size(), self.script.size() - 1)];
        self.calls.push_back({ x, y, params, pixel });
        if (answer.writes)
            *pixel = answer.pixel;
        return answer.code;
    }

    static double SquareRoot(double x)
    {
        ++squareRoots;
        return std::sqrt(x);
    }

    HostUtilities utilities_ {};
    CallInfo callInfo_ {};
};

// All four channels, alpha first.
template <typename Pixel> void ExpectPixel(const Pixel& actual, const Pixel& expected)
{
    EXPECT_EQ(actual.alpha, expected.alpha);
    EXPECT_EQ(actual.red, expected.red);
    EXPECT_EQ(actual.green, expected.green);
    EXPECT_EQ(actual.blue, expected.blue);
}

// What one call of a per-pixel routine did.
template <typename Pixel> struct RoutineRun {
    Pixel out;
    HostError code;
    std::vector<typename SamplerDouble<Pixel>::Call> calls;
    int squareRoots;
};

// Runs routine for the pixel (x, y) with a fresh sampler double answering from
// script; the output pixel starts filled with a marker value.
template <typename Pixel>
RoutineRun<Pixel> RunRoutine(HostError (*routine)(void*, int32_t, int32_t, Pixel*, Pixel*),
    SampleContext<Pixel> context, std::vector<typename SamplerDouble<Pixel>::Answer> script, int32_t x = 0,
    int32_t y = 0)
{
    SamplerDouble<Pixel> sampler;
    sampler.Attach(context);
    sampler.script = std::move(script);
    RoutineRun<Pixel> run {};
    run.out = { 123, 123, 123, 123 };
    run.code = routine(&context, x, y, nullptr, &run.out);
    run.calls = sampler.calls;
    run.squareRoots = sampler.squareRoots;
    return run;
}

} // namespace ornavel::test
