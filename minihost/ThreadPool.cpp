#include "minihost/ThreadPool.h"

namespace minihost {

void ThreadPool::WakeWord::Wait(uint32_t old)
{
#if defined(__linux__)
    value.wait(old, std::memory_order_acquire);
#else
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return value.load(std::memory_order_acquire) != old; });
#endif
}

void ThreadPool::WakeWord::NotifyAll()
{
#if defined(__linux__)
    value.notify_all();
#else
    // A sleeper checks the value under the lock, so once the lock has been
    // taken after the change, every sleeper either saw it or is waiting.
    {
        std::lock_guard lock(mutex);
    }
    changed.notify_all();
#endif
}

ThreadPool::ThreadPool(unsigned threads)
    : requested_(threads)
{
    unsigned total = threads != 0 ? threads : std::thread::hardware_concurrency();
    if (total == 0)
        total = 1;
    workers_.reserve(total - 1);
    for (unsigned i = 1; i < total; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool()
{
    stop_.store(true, std::memory_order_relaxed);
    epoch_.value.fetch_add(1, std::memory_order_release);
    epoch_.NotifyAll();
    for (std::thread& worker : workers_)
        worker.join();
}

void ThreadPool::Drain(Batch& batch)
{
    for (;;) {
        const int32_t index = batch.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= batch.count)
            return;
        batch.function(batch.context, index);
    }
}

void ThreadPool::RunBatch(int32_t count, void (*function)(void*, int32_t), void* context)
{
    if (count <= 0)
        return;
    Batch batch { function, context, count, { 0 } };
    if (workers_.empty() || count == 1) {
        Drain(batch);
        return;
    }
    std::lock_guard turn(runMutex_);
    batch_.store(&batch, std::memory_order_relaxed);
    // Opening the batch publishes it: a worker that joins reads batch_ after
    // the count it raised, which this store released.
    joined_.value.store(0, std::memory_order_release);
    epoch_.value.fetch_add(1, std::memory_order_release);
    epoch_.NotifyAll();
    Drain(batch);
    // Close the batch, then wait for the workers inside it to leave; a worker
    // that wakes later finds it closed and never touches it.
    uint32_t inside = joined_.value.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
    while (inside != kClosed) {
        joined_.Wait(inside);
        inside = joined_.value.load(std::memory_order_acquire);
    }
    batch_.store(nullptr, std::memory_order_relaxed);
}

bool ThreadPool::Join()
{
    uint32_t inside = joined_.value.load(std::memory_order_relaxed);
    do {
        if ((inside & kClosed) != 0)
            return false;
    } while (!joined_.value.compare_exchange_weak(inside, inside + 1, std::memory_order_acquire));
    return true;
}

void ThreadPool::WorkerLoop()
{
    uint32_t seen = 0;
    for (;;) {
        epoch_.Wait(seen);
        seen = epoch_.value.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed))
            return;
        if (!Join())
            continue;
        // Joined, the batch stays open until this worker leaves it.
        Drain(*batch_.load(std::memory_order_relaxed));
        if (joined_.value.fetch_sub(1, std::memory_order_acq_rel) == (kClosed | 1))
            joined_.NotifyAll(); // the caller waits for the last one out
    }
}

} // namespace minihost
