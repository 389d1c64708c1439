// A speed-up on all threads over one, measured in alternating rounds. Timed
// apart, a one-thread figure and an all-thread one seconds later each move
// with whatever else the machine does in their seconds, and their quotient
// moves with both. Here each round times the same work on one thread and on
// all, one right after the other (the order turning each round), and forms
// the quotient within the round; a disturbance that lasts a moment lands on
// one or two rounds. The figure is the median over the rounds.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace ornavel::bench {

// Rounds a speed-up is measured in.
inline constexpr int kScalingRounds = 24;

// The value at fraction q of the sorted values, between neighbours.
double Quantile(std::vector<double> values, double q);

// Runs `one` (the work on one thread) and `all` (the same on every thread)
// once each to warm up, then in rounds, and sets the counters speedup (the
// median over the rounds of one's time over all's), speedup_q1 and
// speedup_q3 (its quartiles), one_ms and all_ms (the medians of the times)
// and rounds. `all` runs as many times a round as makes it take about as
// long as `one`, and its time in the round is their mean.
void RunScalingRounds(
    benchmark::State& state, const std::function<void()>& one, const std::function<void()>& all);

// name, registered to run once per repetition (its rounds inside), in real
// time, in milliseconds.
void RegisterRunOnce(const std::string& name, const std::function<void(benchmark::State&)>& run);

// "scaling/" + name, registered by RegisterRunOnce.
void RegisterScalingRounds(const std::string& name, const std::function<void(benchmark::State&)>& run);

} // namespace ornavel::bench
