// A persistent pool of threads that runs one batch of numbered tasks at a
// time, the calling thread taking part. The iterate suites split their rows
// over it; nothing is allocated or locked per task.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace minihost {

class ThreadPool {
public:
    // threads counts the calling thread; 0 means one per core.
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }
    unsigned requested() const { return requested_; }

    // Calls task(i) once for every i in [0, count), on the pool's threads and
    // the caller's, and returns when all calls have returned. The task must
    // not throw. One batch runs at a time; concurrent callers take turns.
    template <typename Task> void Run(int32_t count, Task& task)
    {
        RunBatch(
            count, [](void* context, int32_t index) { (*static_cast<Task*>(context))(index); }, &task);
    }

    // Calls work(first, count) for bands of consecutive indices that
    // together cover [0, total) once, a few bands per thread so that
    // uneven bands even out; the bands run as one batch. Work must not throw.
    template <typename Work> void RunBands(int32_t total, Work work)
    {
        constexpr int64_t kBandsPerThread = 4;
        if (total <= 0)
            return;
        const int32_t bands = static_cast<int32_t>(std::min<int64_t>(total, size() * kBandsPerThread));
        const int32_t band = static_cast<int32_t>((int64_t(total) + bands - 1) / bands);
        auto task = [&](int32_t index) noexcept {
            const int64_t first = int64_t(index) * band;
            if (first < total)
                work(static_cast<int32_t>(first),
                    static_cast<int32_t>(std::min<int64_t>(band, total - first)));
        };
        Run(bands, task);
    }

private:
    struct Batch {
        void (*function)(void*, int32_t);
        void* context;
        int32_t count;
        std::atomic<int32_t> next;
    };

    // A word a thread can sleep on until it changes. On Linux that is the
    // standard atomic wait (a futex, one call wakes every sleeper); elsewhere
    // a mutex and a condition variable, because the fallback some standard
    // libraries build atomic wait from can miss a wake-up.
    struct WakeWord {
        explicit WakeWord(uint32_t initial)
            : value(initial)
        {
        }
        std::atomic<uint32_t> value;
        void Wait(uint32_t old); // returns once value != old
        void NotifyAll();
#if !defined(__linux__)
        std::mutex mutex;
        std::condition_variable changed;
#endif
    };

    // The workers inside the open batch, with kClosed set once the caller
    // has finished its share: from then on no worker joins, and the caller
    // waits until none is left inside.
    static constexpr uint32_t kClosed = uint32_t(1) << 30;

    void RunBatch(int32_t count, void (*function)(void*, int32_t), void* context);
    static void Drain(Batch& batch);
    void WorkerLoop();
    bool Join();

    unsigned requested_;
    std::vector<std::thread> workers_;
    std::mutex runMutex_; // one batch at a time
    // Workers sleep on epoch_ and wake, all in one call, when a batch opens
    // (or the pool stops): no lock is taken on the way in or out.
    WakeWord epoch_ { 0 };
    WakeWord joined_ { kClosed };
    std::atomic<Batch*> batch_ { nullptr };
    std::atomic<bool> stop_ { false };
};

} // namespace minihost
