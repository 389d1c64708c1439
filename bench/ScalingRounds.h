// A speed-up on all threads over one, measured in alternating rounds. Timed
// apart, a one-thread figure and an all-thread one seconds later each move
// with whatever else the machine does in their seconds, and their quotient
// moves with both. Here each round times the same work on one thread and on
// all, one right after the other (the order turning each round), and forms
// the quotient within the round; a disturbance that lasts a moment lands on
// one or two rounds. The figure is the median over the rounds.
//
// What the machine allows moves as much: the same code runs up to about
// twice as long on a core as at other moments, with what else shares that
// core on the machine the cores are carved from. So a frame's rounds also
// time a reference kernel that touches no memory, right beside the frame
// in each round, and give the frame's speed-up as a share of the kernel's
// in that round.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace ornavel::bench {

// Rounds a speed-up is measured in.
inline constexpr int kScalingRounds = 24;

// The value at fraction q of the sorted values, between neighbours.
double Quantile(std::vector<double> values, double q);

// The same work on one thread and on every thread.
struct ScalingWork {
    std::function<void()> one;
    std::function<void()> all;
};

// The multiply-add reference kernel (the "ceiling/multiply_add" benchmark,
// defined with the other reference kernels in PoolBench.cpp),
// each call a whole 1080-task batch through a pool of its own: one thread
// for `one`, every core for `all`.
ScalingWork MultiplyAddReference();

// Runs `one` (the work on one thread) and `all` (the same on every thread)
// once each to warm up, then in rounds, and sets the counters speedup (the
// median over the rounds of one's time over all's), speedup_q1 and
// speedup_q3 (its quartiles), one_ms and all_ms (the medians of the times)
// and rounds. `all` runs as many times a round as makes it take about as
// long as `one`, and its time in the round is their mean.
//
// With a reference, each round also times it the same way, just before or
// after the work (the order turning with the round), and sets the counters
// ceiling_speedup (the median of the reference's speed-ups) and share (the
// median over the rounds of the work's speed-up over the reference's).
void RunScalingRounds(benchmark::State& state, const std::function<void()>& one,
    const std::function<void()>& all, const ScalingWork* reference = nullptr);

// name, registered to run once per repetition (its rounds inside), in real
// time, in milliseconds.
void RegisterRunOnce(const std::string& name, const std::function<void(benchmark::State&)>& run);

// "scaling/" + name, registered by RegisterRunOnce.
void RegisterScalingRounds(const std::string& name, const std::function<void(benchmark::State&)>& run);

} // namespace ornavel::bench
