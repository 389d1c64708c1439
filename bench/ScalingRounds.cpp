/*
 * Times the same work on one thread and on all, in many short rounds, and reports the speedup as
 * medians and quartiles in the benchmark's counters. A PairTimer first runs both forms to choose
 * its repeats, then yields one pair of timings per round. With a reference work, a second
 * PairTimer runs in the same rounds, and its speedup serves as the ceiling the measured one is
 * divided by.
 */
#include "bench/ScalingRounds.h"

#include "mapping/TruncateToInt32.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace ornavel::bench {

// Interpolates linearly between the two nearest sorted values; q must lie in 0..1. For {1, 2, 4,
// 8} and q = 0.25, at is 0.75, which gives 1 + (2 - 1) * 0.75 = 1.75.
double Quantile(std::vector<double> values, double q)
{
    // Without this, size() - 1 would wrap around for an empty list.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t below = static_cast<size_t>(TruncateToInt32(at));
    // At q = 1 below is already the last index, so above must stay there too.
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

namespace {

    double Seconds(const std::function<void()>& work, int times)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < times; ++i)
            work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

} // namespace

namespace {

    // One round's pair of timings, the order turning with the round.
    struct PairTimer {
        // Held by reference: the ScalingWork must outlive the timer.
        const ScalingWork& work;
        int repeats = 1; // runs of `all` per round, to last about as long as `one`

        explicit PairTimer(const ScalingWork& work_)
            : work(work_)
        {
            const double warmOne = Seconds(work.one, 1);
            const double warmAll = Seconds(work.all, 1);
            // If one takes 40 ms and all takes 5 ms, repeats is 8. The 1e-9 keeps a zero timing
            // from dividing.
            repeats = RoundToInt32(std::clamp(warmOne / std::max(warmAll, 1e-9), 1.0, 64.0));
        }

        // Seconds on one thread and on all.
        std::pair<double, double> Time(int round) const
        {
            if (round % 2 == 0) {
                const double one = Seconds(work.one, 1);
                return { one, Seconds(work.all, repeats) / repeats };
            }
            const double all = Seconds(work.all, repeats) / repeats;
            return { Seconds(work.one, 1), all };
        }
    };

} // namespace

void RunScalingRounds(benchmark::State& state, const std::function<void()>& one,
    const std::function<void()>& all, const ScalingWork* reference)
{
    const ScalingWork work { one, all };
    const PairTimer timer(work);
    const std::unique_ptr<const PairTimer> referenceTimer
        = reference != nullptr ? std::make_unique<const PairTimer>(*reference) : nullptr;
    std::vector<double> speedups, oneMs, allMs, ceilings, shares;
    for (auto _ : state) {
        for (int round = 0; round < kScalingRounds; ++round) {
            std::pair<double, double> seconds, ceiling;
            // The pair order turns every round and the reference's place every two, so four
            // successive rounds cover all four combinations.
            if (referenceTimer && round % 4 >= 2)
                ceiling = referenceTimer->Time(round);
            seconds = timer.Time(round);
            if (referenceTimer && round % 4 < 2)
                ceiling = referenceTimer->Time(round);
            const double speedup = seconds.first / seconds.second;
            speedups.push_back(speedup);
            oneMs.push_back(seconds.first * 1e3);
            allMs.push_back(seconds.second * 1e3);
            if (referenceTimer) {
                ceilings.push_back(ceiling.first / ceiling.second);
                // Both speedups come from the same round, so a disturbance across it largely
                // cancels: 6 against a ceiling of 8 gives 0.75.
                shares.push_back(speedup / ceilings.back());
            }
        }
    }
    state.counters["speedup"] = Quantile(speedups, 0.5);
    state.counters["speedup_q1"] = Quantile(speedups, 0.25);
    state.counters["speedup_q3"] = Quantile(speedups, 0.75);
    state.counters["one_ms"] = Quantile(oneMs, 0.5);
    state.counters["all_ms"] = Quantile(allMs, 0.5);
    state.counters["rounds"] = double(speedups.size());
    if (referenceTimer) {
        state.counters["ceiling_speedup"] = Quantile(ceilings, 0.5);
        state.counters["share"] = Quantile(shares, 0.5);
    }
}

void RegisterRunOnce(const std::string& name, const std::function<void(benchmark::State&)>& run)
{
    // One iteration already holds every round.
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void RegisterScalingRounds(const std::string& name, const std::function<void(benchmark::State&)>& run)
{
    RegisterRunOnce("scaling/" + name, run);
}

} // namespace ornavel::bench
