// The three per-pixel routines in isolation: one thread, a 1920 x 1080
// output from a picture of the same size, the stand-in host's bilinear
// sampler, on the frames of RoutineFrames. Each frame is timed on its own
// (routine/NAME/DEPTH), and all of them together with the floor's rotated
// lookup in interleaved rounds (routine/rounds/DEPTH), which the ratios
// between them are taken from.
#include "bench/BenchInput.h"
#include "bench/PixelLoop.h"
#include "bench/Registration.h"
#include "bench/RotatedLookup.h"
#include "bench/RoutineContext.h"
#include "bench/ScalingRounds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <string>
#include <time.h>
#include <vector>

namespace ornavel::bench {

namespace {

    template <typename Pixel> void RunRoutine(benchmark::State& state, RoutineKind kind, RoutineSetup setup)
    {
        minihost::HostWorld input = MakePicture<Pixel>(kFrameWidth, kFrameHeight);
        minihost::HostWorld output(kFrameWidth, kFrameHeight, minihost::kDepthOf<Pixel>);
        CallInfo callInfo = RoutineCallInfo(input.world());
        FramePlan<Pixel> plan;
        PlanRoutineFrame(plan, callInfo, input.world(), setup);
        if (plan.kind != kind) {
            state.SkipWithError("frame setup chose another routine for this frame");
            return;
        }
        SampleContext<Pixel>& context = plan.sample;
        const minihost::PixelRoutine<Pixel> routine = plan.routine;

        // One pass with a counting sampler: every call must succeed, and the
        // count gives the samples per pixel this setup really takes.
        const std::optional<uint64_t> calls = SamplerCallCounter<Pixel>::Count(
            context.sampleFunction, [&] { return VisitEveryPixel(routine, &context, output); });
        if (!calls) {
            state.SkipWithError("a sampling call failed");
            return;
        }
        const double pixels = double(kFrameWidth) * kFrameHeight;
        const double samplesPerPixel = double(*calls) / pixels;

        for (auto _ : state) {
            benchmark::DoNotOptimize(VisitEveryPixel(routine, &context, output));
            benchmark::ClobberMemory();
        }
        state.counters["samples_per_px"] = samplesPerPixel;
        state.counters["per_px"] = benchmark::Counter(
            pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["per_sample"] = benchmark::Counter(pixels * samplesPerPixel,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    // The rounds. A figure timed on its own, one whole frame at a time, moves
    // with whatever else the machine does in those seconds, and a ratio of
    // two such figures moves with both. Here every round times each measured
    // routine once, one after the other, on the same band of rows (a twelfth
    // of the frame, a few milliseconds to a few tens), in an order that turns
    // by one each round; a disturbance that lasts a moment lands on one or two
    // rounds and on all routines of a round alike. The bands take turns, so
    // every row is measured kCovers times. A figure's summary is its median
    // over the rounds; each ratio is formed within every round, from that
    // round's figures, and summarized by its median over the rounds, with its
    // quartiles beside it. Every round counts; the plain mean of each figure
    // (all its time over all its pixels) is reported next to its median.
    constexpr int32_t kBands = 12;
    constexpr int32_t kCovers = 4;

    // The measured routines: the floor's lookup and every routine frame.
    template <typename Pixel> struct Measured {
        std::string name;
        minihost::PixelRoutine<Pixel> routine;
        void* context;
        SampleFunction<Pixel>* sampler; // the context's, to count the calls
        std::vector<double> samplesPerPixel; // per band
        std::vector<double> nsPerPixel; // per round
        double seconds = 0; // of all rounds
        double pixels = 0; // of all rounds
    };

    // What each sample past the first adds over a still pixel, from a frame
    // with more samples and one with fewer: (more - fewer) / (the samples
    // between them) / still. Without `fewer`, the plain quotient more / still.
    struct RoundRatio {
        const char* name;
        const char* more;
        const char* fewer;
        const char* still;
    };
    constexpr RoundRatio kRoundRatios[] = {
        { "still_over_floor", "still", nullptr, "lookup" },
        { "extra_sample_line_1_to_8", "line8", "line1", "still" },
        { "extra_sample_line_8_to_16", "line16", "line8", "still" },
        // The step blur's frame is "Wheel" (a size change blurs in steps
        // only there): its further samples are set against the still pixel
        // of the same frame, and beside it against the "Flower" one.
        { "extra_sample_step", "step", "still_wheel", "still_wheel" },
        { "extra_sample_step_over_flower_still", "step", "still", "still" },
    };

    double ThreadSeconds()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
    }

    int32_t BandStart(int32_t band) { return int32_t(int64_t(kFrameHeight) * band / kBands); }

    template <typename Pixel> void RunRounds(benchmark::State& state)
    {
        minihost::HostWorld input = MakePicture<Pixel>(kFrameWidth, kFrameHeight);
        minihost::HostWorld output(kFrameWidth, kFrameHeight, minihost::kDepthOf<Pixel>);
        CallInfo callInfo = RoutineCallInfo(input.world());
        LookupContext<Pixel> lookup = FloorLookup<Pixel>(input.world());
        std::deque<FramePlan<Pixel>> plans;
        std::vector<Measured<Pixel>> measured;
        measured.push_back({ "lookup", &RotatedLookup<Pixel>, &lookup, &lookup.sampleFunction, {}, {} });
        for (const RoutineFrame& frame : RoutineFrames(kFrameWidth, kFrameHeight)) {
            FramePlan<Pixel>& plan = plans.emplace_back();
            PlanRoutineFrame(plan, callInfo, input.world(), frame.setup);
            if (plan.kind != frame.kind) {
                state.SkipWithError("frame setup chose another routine for this frame");
                return;
            }
            measured.push_back(
                { frame.name, plan.routine, &plan.sample, &plan.sample.sampleFunction, {}, {} });
        }

        // One counting pass per band: every call must succeed, and the
        // count gives the samples per pixel each band really takes. It also
        // writes every output row once before any timing.
        for (Measured<Pixel>& m : measured) {
            for (int32_t band = 0; band < kBands; ++band) {
                const int32_t first = BandStart(band);
                const int32_t end = BandStart(band + 1);
                const std::optional<uint64_t> calls = SamplerCallCounter<Pixel>::Count(
                    *m.sampler, [&] { return VisitRows(m.routine, m.context, output, first, end); });
                if (!calls) {
                    state.SkipWithError("a sampling call failed");
                    return;
                }
                m.samplesPerPixel.push_back(double(*calls) / (double(end - first) * kFrameWidth));
            }
        }

        const auto index = [&](const char* name) {
            return size_t(std::find_if(measured.begin(), measured.end(), [&](const auto& m) {
                return m.name == name;
            }) - measured.begin());
        };
        std::vector<std::vector<double>> ratios(std::size(kRoundRatios));
        const int32_t rounds = kBands * kCovers;
        for (auto _ : state) {
            for (int32_t round = 0; round < rounds; ++round) {
                const int32_t band = round % kBands;
                const int32_t first = BandStart(band);
                const int32_t end = BandStart(band + 1);
                const double pixels = double(end - first) * kFrameWidth;
                for (size_t turn = 0; turn < measured.size(); ++turn) {
                    Measured<Pixel>& m = measured[(turn + size_t(round)) % measured.size()];
                    const double start = ThreadSeconds();
                    benchmark::DoNotOptimize(VisitRows(m.routine, m.context, output, first, end));
                    benchmark::ClobberMemory();
                    const double seconds = ThreadSeconds() - start;
                    m.nsPerPixel.push_back(seconds * 1e9 / pixels);
                    m.seconds += seconds;
                    m.pixels += pixels;
                }
                for (size_t r = 0; r < std::size(kRoundRatios); ++r) {
                    const RoundRatio& ratio = kRoundRatios[r];
                    const Measured<Pixel>& more = measured[index(ratio.more)];
                    const double still = measured[index(ratio.still)].nsPerPixel.back();
                    if (ratio.fewer == nullptr) {
                        ratios[r].push_back(more.nsPerPixel.back() / still);
                        continue;
                    }
                    const Measured<Pixel>& fewer = measured[index(ratio.fewer)];
                    const double samples
                        = more.samplesPerPixel[size_t(band)] - fewer.samplesPerPixel[size_t(band)];
                    ratios[r].push_back((more.nsPerPixel.back() - fewer.nsPerPixel.back()) / samples / still);
                }
            }
        }
        state.counters["rounds"] = double(ratios[0].size());
        for (const Measured<Pixel>& m : measured) {
            state.counters[m.name] = Quantile(m.nsPerPixel, 0.5);
            state.counters[m.name + "_mean"] = m.seconds * 1e9 / m.pixels;
        }
        for (size_t r = 0; r < std::size(kRoundRatios); ++r) {
            const std::string name = kRoundRatios[r].name;
            state.counters[name] = Quantile(ratios[r], 0.5);
            state.counters[name + "_q1"] = Quantile(ratios[r], 0.25);
            state.counters[name + "_q3"] = Quantile(ratios[r], 0.75);
        }
    }

    template <typename Pixel> void RegisterForDepth()
    {
        const std::string depth = DepthLabel<Pixel>();
        const auto add = [&](const std::string& name, RoutineKind kind, RoutineSetup setup) {
            benchmark::RegisterBenchmark(("routine/" + name + "/" + depth).c_str(),
                [kind, setup](benchmark::State& state) { RunRoutine<Pixel>(state, kind, setup); })
                ->Unit(benchmark::kMillisecond);
        };
        for (const RoutineFrame& frame : RoutineFrames(kFrameWidth, kFrameHeight))
            add(frame.name, frame.kind, frame.setup);
        // One pass of all rounds takes seconds, and so is one iteration.
        benchmark::RegisterBenchmark(("routine/rounds/" + depth).c_str(), RunRounds<Pixel>)
            ->Unit(benchmark::kMillisecond);
    }

} // namespace

void RegisterRoutineBenchmarks()
{
    RegisterForDepth<Pixel8>();
    RegisterForDepth<Pixel16>();
    RegisterForDepth<PixelFloat>();
}

} // namespace ornavel::bench
