#include "minihost/ThreadPool.h"

namespace minihost {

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
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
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
    {
        std::lock_guard lock(mutex_);
        batch_ = &batch;
        ++generation_;
    }
    wake_.notify_all();
    Drain(batch);
    // A worker joins a batch only under the lock while batch_ is set, so once
    // none is busy and batch_ is cleared, no thread can still touch it.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    batch_ = nullptr;
}

void ThreadPool::WorkerLoop()
{
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (batch_ != nullptr && generation_ != seen); });
        if (stop_)
            return;
        seen = generation_;
        Batch* batch = batch_;
        ++busy_;
        lock.unlock();
        Drain(*batch);
        lock.lock();
        if (--busy_ == 0)
            done_.notify_all();
    }
}

} // namespace minihost
