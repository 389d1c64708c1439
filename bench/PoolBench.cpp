// What the machine and the thread pool allow, measured beside the frames:
// reference kernels that touch no pixel, run through the stand-in host's own
// pool in row-sized tasks like a frame's, on 1 thread and on more, so their
// speed-ups say how far a frame's could go on this machine; and the pool's
// wake-up, the time from Run to the last thread's first task.
//
// - multiply_add: eight independent integer multiply-add chains per task, no
//   memory traffic; bound by the core's arithmetic throughput, as the pixel
//   routines are (many independent instructions in flight).
// - sqrt_chain: one chain of dependent square roots per task, no memory
//   traffic; bound by latency, so it leaves the core's units mostly idle.
// - copy: a 1920 x 1080 frame of 4-byte pixels copied row by row, as a
//   byte-reordering pass reads and writes; bound by memory bandwidth.
#include "bench/BenchInput.h"
#include "bench/Registration.h"
#include "bench/ScalingRounds.h"

#include "minihost/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ornavel::bench {

namespace {

    // One task per row of a 1080-row frame, each about as long as a still
    // 8-bit row takes on one core through Host::Render (some 30 ms a frame).
    constexpr int32_t kTasks = kFrameHeight;
    constexpr int kMultiplyAddSteps = 11000;
    constexpr int kSqrtSteps = 3800;

    // The step counts come through memory, so nothing is folded at compile
    // time; every task leaves its result in its own slot.
    struct Kernels {
        volatile int multiplyAddSteps = kMultiplyAddSteps;
        volatile int sqrtSteps = kSqrtSteps;
        std::vector<uint64_t> results = std::vector<uint64_t>(kTasks);
    };

    void MultiplyAdd(Kernels& kernels, int32_t task)
    {
        const int steps = kernels.multiplyAddSteps;
        uint64_t a[8];
        for (int i = 0; i < 8; ++i)
            a[i] = uint64_t(task) * 8 + uint64_t(i) + 1;
        for (int step = 0; step < steps; ++step)
            for (uint64_t& value : a)
                value = value * 6364136223846793005u + 1442695040888963407u;
        uint64_t sum = 0;
        for (uint64_t value : a)
            sum ^= value;
        kernels.results[static_cast<size_t>(task)] = sum;
    }

    void SqrtChain(Kernels& kernels, int32_t task)
    {
        const int steps = kernels.sqrtSteps;
        double x = 2.0 + task;
        for (int step = 0; step < steps; ++step)
            x = std::sqrt(x + 1.0);
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        kernels.results[static_cast<size_t>(task)] = bits;
    }

    // One thread against every core, in rounds, each on a pool of its own.
    template <void (*Kernel)(Kernels&, int32_t)> void RunKernelRounds(benchmark::State& state)
    {
        minihost::ThreadPool one(1);
        minihost::ThreadPool all(static_cast<unsigned>(Cores()));
        Kernels kernels;
        auto task = [&](int32_t index) noexcept { Kernel(kernels, index); };
        RunScalingRounds(
            state, [&] { one.Run(kTasks, task); }, [&] { all.Run(kTasks, task); });
        benchmark::DoNotOptimize(kernels.results.data());
    }

    template <void (*Kernel)(Kernels&, int32_t)> void RunKernel(benchmark::State& state)
    {
        minihost::ThreadPool pool(static_cast<unsigned>(state.range(0)));
        Kernels kernels;
        auto task = [&](int32_t index) noexcept { Kernel(kernels, index); };
        pool.Run(kTasks, task); // starts the threads
        for (auto _ : state) {
            pool.Run(kTasks, task);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(kernels.results.data());
    }

    void RunCopy(benchmark::State& state)
    {
        minihost::ThreadPool pool(static_cast<unsigned>(state.range(0)));
        const size_t rowBytes = size_t(kFrameWidth) * 4;
        std::vector<uint8_t> from(rowBytes * kFrameHeight, 0x5a);
        std::vector<uint8_t> to(from.size(), 0);
        auto task = [&](int32_t row) noexcept {
            std::memcpy(to.data() + size_t(row) * rowBytes, from.data() + size_t(row) * rowBytes, rowBytes);
        };
        pool.Run(kFrameHeight, task);
        for (auto _ : state) {
            pool.Run(kFrameHeight, task);
            benchmark::ClobberMemory();
        }
    }

    // One task per thread, each holding its thread until every task has
    // started, so every thread takes exactly one. Reports the mean time from
    // the call of Run to the last task's start, and from there to Run's
    // return (the caller noticing the batch is done).
    void RunWake(benchmark::State& state)
    {
        using Clock = std::chrono::steady_clock;
        minihost::ThreadPool pool(static_cast<unsigned>(state.range(0)));
        const int32_t count = static_cast<int32_t>(pool.size());
        std::atomic<int32_t> started { 0 };
        std::vector<Clock::time_point> starts(static_cast<size_t>(count));
        auto task = [&](int32_t index) noexcept {
            starts[static_cast<size_t>(index)] = Clock::now();
            started.fetch_add(1, std::memory_order_acq_rel);
            while (started.load(std::memory_order_acquire) < count) { }
        };
        double lastStart = 0;
        double finish = 0;
        for (auto _ : state) {
            started.store(0, std::memory_order_relaxed);
            const Clock::time_point call = Clock::now();
            pool.Run(count, task);
            const Clock::time_point back = Clock::now();
            Clock::time_point last = call;
            for (const Clock::time_point& start : starts)
                last = std::max(last, start);
            lastStart += std::chrono::duration<double, std::micro>(last - call).count();
            finish += std::chrono::duration<double, std::micro>(back - last).count();
        }
        const double runs = static_cast<double>(state.iterations());
        state.counters["last_start_us"] = lastStart / runs;
        state.counters["finish_us"] = finish / runs;
    }

} // namespace

ScalingWork MultiplyAddReference()
{
    struct Reference {
        minihost::ThreadPool one { 1 };
        minihost::ThreadPool all { static_cast<unsigned>(Cores()) };
        Kernels kernels;
    };
    const auto reference = std::make_shared<Reference>();
    const auto run = [reference](minihost::ThreadPool& pool) {
        auto task = [&kernels = reference->kernels](int32_t index) noexcept { MultiplyAdd(kernels, index); };
        pool.Run(kTasks, task);
        benchmark::DoNotOptimize(reference->kernels.results.data());
    };
    return { [reference, run] { run(reference->one); }, [reference, run] { run(reference->all); } };
}

void RegisterPoolBenchmarks()
{
    const struct {
        const char* name;
        void (*run)(benchmark::State&);
        benchmark::TimeUnit unit;
        void (*rounds)(benchmark::State&); // its speed-up in alternating rounds, where measured
    } kernels[] = {
        { "ceiling/multiply_add", RunKernel<MultiplyAdd>, benchmark::kMillisecond,
            RunKernelRounds<MultiplyAdd> },
        { "ceiling/sqrt_chain", RunKernel<SqrtChain>, benchmark::kMillisecond, RunKernelRounds<SqrtChain> },
        { "ceiling/copy", RunCopy, benchmark::kMillisecond, nullptr },
        { "pool/wake", RunWake, benchmark::kMicrosecond, nullptr },
    };
    for (const auto& kernel : kernels) {
        auto* bench = benchmark::RegisterBenchmark(kernel.name, kernel.run);
        bench->ArgName("threads")->Unit(kernel.unit)->UseRealTime();
        for (int threads : ThreadCounts())
            bench->Arg(threads);
    }
    for (const auto& kernel : kernels)
        if (kernel.rounds != nullptr)
            RegisterScalingRounds(kernel.name, kernel.rounds);
}

} // namespace ornavel::bench
