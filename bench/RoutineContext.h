// A frame's routine and sample context for the per-pixel benchmarks, made by
// the module's own frame setup (PlanFrame) from parameter values, for a
// classic render at full resolution with square pixels, with the stand-in
// host's bilinear sampler and utilities.
#pragma once

#include "host/HostInterface.h"
#include "render/FrameSetup.h"

#include <optional>
#include <string>
#include <vector>

namespace ornavel::bench {

struct RoutineSetup {
    int32_t style; // "Mirroring" 1..9
    bool floating;
    ShutterValues open;
    ShutterValues close; // the same as open for a still frame
    bool shutterOpen; // a half-open shutter; else closed, and the frame is still
};

// A frame the per-pixel benchmarks measure, and the routine frame setup must
// choose for it.
struct RoutineFrame {
    std::string name;
    RoutineKind kind;
    RoutineSetup setup;
};

// The measured frames on a picture of the given size, pattern centred,
// "Size" 20, "Rotation" 30: a still "Flower" frame; the line blur on a short
// path (1 sample), a middle one (8) and a long one (16, no square root), a
// centre that moves by 0.5, 10 or 30 pixels between the two shutter times
// while "Floating Center" is off; and the step blur of a size change, in
// "Wheel" ("Flower" blurs every change along straight paths), with the still
// "Wheel" frame each of its samples is set against.
std::vector<RoutineFrame> RoutineFrames(int32_t width, int32_t height);

// A CallInfo with the stand-in host's utilities: full resolution, square
// pixels, the input world's width as the layer width.
CallInfo RoutineCallInfo(const World& input);

// Counts the calls a routine makes of the host's sampler: Count puts Sample
// in the sampler's place, which calls the real one (kept in `real`) on the
// way.
template <typename Pixel> struct SamplerCallCounter {
    static inline SampleFunction<Pixel> real = nullptr;
    static inline uint64_t calls = 0;
    static HostError Sample(
        HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, Pixel* out)
    {
        ++calls;
        return real(effect, x, y, params, out);
    }

    // Runs visit() (which returns a HostError) with *sampler counting its
    // calls, then puts the real sampler back: the calls visit made, or
    // nothing when it failed.
    template <typename Visit>
    static std::optional<uint64_t> Count(SampleFunction<Pixel>& sampler, Visit visit)
    {
        real = sampler;
        calls = 0;
        sampler = &Sample;
        const HostError error = visit();
        sampler = real;
        if (error != kHostErrNone)
            return std::nullopt;
        return calls;
    }
};

// Fills plan as frame setup does for an output of the input's size.
template <typename Pixel>
void PlanRoutineFrame(FramePlan<Pixel>& plan, CallInfo& callInfo, World& input, const RoutineSetup& setup);

} // namespace ornavel::bench
