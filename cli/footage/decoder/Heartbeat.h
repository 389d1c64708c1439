// How ornavel-decode tells the renderer, which stops a helper that stays
// silent, that it is still at work when it has nothing else to write: an
// "alive" line on standard output every few seconds (every 5 s, or a quarter
// of the silence the renderer allows, ORNAVEL_STALL_SECONDS, which the
// helper inherits, when that is shorter).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ornavel::decode {

std::chrono::duration<double> BeatInterval();

// Writes and flushes one "alive" line.
void SayAlive();

// Says "alive" every BeatInterval() on a thread of its own until it goes out
// of scope, while an index is made. stdio writes each line under its
// stream's lock, so these lines fall between whole lines of the index.
class Heartbeat {
public:
    Heartbeat();
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread beat_;
};

// The same line from a loop that writes nothing else for a while (a decode
// that passes over the pictures before the one asked for), said by the loop
// itself between whole frames: Tick says it when one is due.
class BeatWhenDue {
public:
    void Tick()
    {
        const Clock::time_point now = Clock::now();
        if (now - last_ < interval_)
            return;
        SayAlive();
        last_ = now;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> interval_ = BeatInterval();
    Clock::time_point last_ = Clock::now();
};

} // namespace ornavel::decode
