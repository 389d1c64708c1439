// Buffers spliced into a pipe are filled again only once the pipe can hold
// none of their pages: through a real pipe that nobody reads until it is
// full, every byte read is the byte that was spliced, whatever the size of
// the frames against the pipe's.
#include "SplicedBuffers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ornavel::cli::test {

TEST(SplicedBuffers, NoBufferIsFilledWhileThePipeMayHoldItsPages)
{
    // Smaller than the pipe (several pending at once), about as large, and
    // larger (the pipe never holds a whole one).
    for (const size_t frameBytes : { size_t(10000), size_t(65536), size_t(100003) }) {
        SCOPED_TRACE(frameBytes);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 16);
        const uint64_t capacity = uint64_t(fcntl(fds[1], F_GETPIPE_SZ));
        SplicedBuffers<std::vector<uint8_t>> buffers;
        std::vector<uint8_t> expected;
        std::vector<uint8_t> read;
        uint64_t sent = 0;
        // Reads a little, only when the pipe takes no more.
        const auto drain = [&] {
            uint8_t piece[3000];
            const ssize_t got = ::read(fds[0], piece, sizeof piece);
            ASSERT_GT(got, 0);
            read.insert(read.end(), piece, piece + got);
        };
        for (int frame = 0; frame < 24; ++frame) {
            std::vector<uint8_t>& buffer = buffers.Free(sent, capacity);
            buffer.assign(frameBytes, 0);
            for (size_t i = 0; i < frameBytes; ++i)
                buffer[i] = uint8_t(frame * 37 + int(i % 251));
            expected.insert(expected.end(), buffer.begin(), buffer.end());
            for (size_t at = 0; at < frameBytes;) {
                iovec rest { buffer.data() + at, frameBytes - at };
                const ssize_t put = vmsplice(fds[1], &rest, 1, SPLICE_F_NONBLOCK);
                if (put < 0) {
                    ASSERT_EQ(errno, EAGAIN);
                    drain();
                    continue;
                }
                at += size_t(put);
                sent += uint64_t(put);
            }
            buffers.Sent(buffer, sent);
        }
        close(fds[1]);
        for (;;) {
            uint8_t piece[3000];
            const ssize_t got = ::read(fds[0], piece, sizeof piece);
            if (got <= 0)
                break;
            read.insert(read.end(), piece, piece + got);
        }
        close(fds[0]);
        ASSERT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected);
    }
}

} // namespace ornavel::cli::test
