#include "bench/ScalingRounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace ornavel::bench {

double Quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t below = size_t(at);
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

void RunScalingRounds(
    benchmark::State& state, const std::function<void()>& one, const std::function<void()>& all)
{
    const double warmOne = Seconds(one, 1);
    const double warmAll = Seconds(all, 1);
    const int repeats = std::clamp(static_cast<int>(std::lround(warmOne / std::max(warmAll, 1e-9))), 1, 64);
    std::vector<double> speedups, oneMs, allMs;
    for (auto _ : state) {
        for (int round = 0; round < kScalingRounds; ++round) {
            double secondsOne = 0;
            double secondsAll = 0;
            if (round % 2 == 0) {
                secondsOne = Seconds(one, 1);
                secondsAll = Seconds(all, repeats) / repeats;
            } else {
                secondsAll = Seconds(all, repeats) / repeats;
                secondsOne = Seconds(one, 1);
            }
            speedups.push_back(secondsOne / secondsAll);
            oneMs.push_back(secondsOne * 1e3);
            allMs.push_back(secondsAll * 1e3);
        }
    }
    state.counters["speedup"] = Quantile(speedups, 0.5);
    state.counters["speedup_q1"] = Quantile(speedups, 0.25);
    state.counters["speedup_q3"] = Quantile(speedups, 0.75);
    state.counters["one_ms"] = Quantile(oneMs, 0.5);
    state.counters["all_ms"] = Quantile(allMs, 0.5);
    state.counters["rounds"] = double(speedups.size());
}

void RegisterRunOnce(const std::string& name, const std::function<void(benchmark::State&)>& run)
{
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
