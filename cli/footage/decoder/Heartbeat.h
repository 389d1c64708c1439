// The decoder helper's sign of life: an "alive" line on standard output
// every few seconds while it works without writing anything else, so that
// the renderer, which stops a helper that stays silent for the stall limit
// (ORNAVEL_STALL_SECONDS), does not stop a long read or decode.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace ornavel::decode {

// How often "alive" is written: every 5 s, or a quarter of the silence the
// renderer allows (ORNAVEL_STALL_SECONDS, which the helper inherits) when
// that is shorter.
inline std::chrono::duration<double> BeatInterval()
{
    double seconds = 5.0;
    if (const char* text = std::getenv("ORNAVEL_STALL_SECONDS")) {
        char* end = nullptr;
        const double stall = std::strtod(text, &end);
        if (end != text && *end == '\0' && stall > 0.0)
            seconds = std::min(seconds, stall / 4.0);
    }
    return std::chrono::duration<double>(seconds);
}

// Writes and flushes "alive" every few seconds until it goes out of scope.
// stdio writes each line under its stream's lock, so these lines fall
// between whole lines of the index.
class Heartbeat {
public:
    Heartbeat()
        : beat_([this] {
            const std::chrono::duration<double> interval = BeatInterval();
            std::unique_lock<std::mutex> lock(mutex_);
            while (!cv_.wait_for(lock, interval, [this] { return done_; })) {
                std::fputs("alive\n", stdout);
                std::fflush(stdout);
            }
        })
    {
    }
    ~Heartbeat()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        beat_.join();
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread beat_;
};

// The same line from a loop that writes nothing else for a while (a decode
// that passes over the pictures before the one asked for), written by the
// loop itself between whole frames: Tick writes it when one is due.
class BeatWhenDue {
public:
    void Tick()
    {
        const Clock::time_point now = Clock::now();
        if (now - last_ < interval_)
            return;
        std::fputs("alive\n", stdout);
        std::fflush(stdout);
        last_ = now;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> interval_ = BeatInterval();
    Clock::time_point last_ = Clock::now();
};

} // namespace ornavel::decode
