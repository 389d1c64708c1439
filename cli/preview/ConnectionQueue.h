// The web server's connections served by a bounded number of threads, with a
// bounded number waiting: the task queue the server library asks for.
//
// The library's own pool serves the connections; this adds the bound on
// those it holds. Past it the server stops accepting until one is done, so
// further clients wait in the kernel's listen queue instead of in memory.
// With slow clients the pool must outnumber them for the page to be served:
// each holds a thread until it is done or the read timeout drops it.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace ornavel::cli {

class ConnectionQueue final : public httplib::TaskQueue {
public:
    // threads serve at once; at most held connections are taken in all
    // (served and waiting), held >= threads.
    ConnectionQueue(size_t threads, size_t held);
    ConnectionQueue(const ConnectionQueue&) = delete;
    ConnectionQueue& operator=(const ConnectionQueue&) = delete;

    // On the accepting thread: waits while held connections are taken.
    void enqueue(std::function<void()> connection) override;
    void shutdown() override;

private:
    httplib::ThreadPool pool_;
    const size_t held_;
    size_t taken_ = 0;
    std::mutex lock_;
    std::condition_variable freed_;
};

} // namespace ornavel::cli
