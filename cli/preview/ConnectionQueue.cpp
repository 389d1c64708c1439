/*
 * Caps the connections held at once: enqueue blocks until taken_ is below held_, and each pool
 * task lowers the count and wakes one waiter after its connection has returned.
 */
#include "ConnectionQueue.h"

namespace ornavel::cli {

ConnectionQueue::ConnectionQueue(size_t threads, size_t held)
    : pool_(threads)
    , held_(held)
{
}

void ConnectionQueue::enqueue(std::function<void()> connection)
{
    {
        std::unique_lock lock(lock_);
        freed_.wait(lock, [this] { return taken_ < held_; });
        ++taken_;
    }
    pool_.enqueue([this, connection = std::move(connection)] {
        connection();
        {
            std::lock_guard lock(lock_);
            --taken_;
        }
        freed_.notify_one();
    });
}

void ConnectionQueue::shutdown() { pool_.shutdown(); }

} // namespace ornavel::cli
