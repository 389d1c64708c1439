// Buffers whose bytes go into a pipe by vmsplice: the pipe then holds
// references to their pages, not a copy, and the reader takes the bytes
// straight from them. A buffer is filled again only once the bytes sent
// after it fill the pipe's capacity: a pipe holds at most that many bytes,
// each page in a slot of its own, so by then every page of the buffer has
// been read.
#pragma once

#include <cstdint>
#include <deque>

namespace ornavel::cli {

template <typename Buffer> class SplicedBuffers {
public:
    // A buffer the pipe holds no page of, once sent bytes have gone into a
    // pipe of capacity bytes; a new one when every buffer may still be read.
    Buffer& Free(uint64_t sent, uint64_t capacity)
    {
        for (Entry& entry : entries_)
            if (!entry.pending || sent - entry.end >= capacity) {
                entry.pending = false;
                return entry.buffer;
            }
        return entries_.emplace_back().buffer;
    }

    // buffer's last byte has gone into the pipe as byte sent.
    void Sent(const Buffer& buffer, uint64_t sent)
    {
        for (Entry& entry : entries_)
            if (&entry.buffer == &buffer) {
                entry.pending = true;
                entry.end = sent;
            }
    }

private:
    struct Entry {
        Buffer buffer;
        bool pending = false;
        uint64_t end = 0;
    };
    std::deque<Entry> entries_; // a deque keeps the buffers in place
};

} // namespace ornavel::cli
