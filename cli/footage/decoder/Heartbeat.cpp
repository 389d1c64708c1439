/*
 * Paces and writes the "alive" line, from a thread that the destructor stops and joins.
 */
#include "Heartbeat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ornavel::decode {

std::chrono::duration<double> BeatInterval()
{
    double seconds = 5.0;
    if (const char* text = std::getenv("ORNAVEL_STALL_SECONDS")) {
        char* end = nullptr;
        const double stall = std::strtod(text, &end);
        // Text such as "20s" leaves 5 s; 8 gives 2 s.
        if (end != text && *end == '\0' && stall > 0.0)
            seconds = std::min(seconds, stall / 4.0);
    }
    return std::chrono::duration<double>(seconds);
}

void SayAlive()
{
    std::fputs("alive\n", stdout);
    std::fflush(stdout);
}

// beat_ is declared last, so its thread finds the other members built.
Heartbeat::Heartbeat()
    : beat_([this] {
        const std::chrono::duration<double> interval = BeatInterval();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!cv_.wait_for(lock, interval, [this] { return done_; }))
            SayAlive();
    })
{
}

Heartbeat::~Heartbeat()
{
    {
        // Without the lock the notify could fall between the thread's check and its wait, delaying
        // the join by up to an interval.
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    cv_.notify_one();
    beat_.join();
}

} // namespace ornavel::decode
