#include "FrameOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace ornavel::decode {

// The frames the pipe may still hold are not freed: freeing lets the C
// library write its bookkeeping into their memory, which the reader would
// then read. They are kept, reachable, until the process ends (it ends once
// its frames are written), and the pipe keeps their pages after it.
FrameOutput::~FrameOutput()
{
    Release();
    static auto* kept = new std::vector<AVFrame*>();
    for (Held& held : held_)
        kept->push_back(held.frame);
}

bool FrameOutput::Put(std::vector<iovec> pieces, bool splice)
{
    size_t at = 0;
    while (at < pieces.size()) {
        const size_t batch = std::min<size_t>(pieces.size() - at, IOV_MAX);
        const ssize_t written = splice ? vmsplice(STDOUT_FILENO, pieces.data() + at, batch, 0)
                                       : writev(STDOUT_FILENO, pieces.data() + at, int(batch));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (splice && (errno == EBADF || errno == EINVAL)) {
                // Not a pipe: the rest is written instead.
                splicing_ = splice = false;
                continue;
            }
            return false;
        }
        written_ += uint64_t(written);
        // Past the pieces taken whole, into the one taken in part.
        size_t done = size_t(written);
        while (at < pieces.size() && done >= pieces[at].iov_len)
            done -= pieces[at++].iov_len;
        if (at < pieces.size()) {
            pieces[at].iov_base = static_cast<uint8_t*>(pieces[at].iov_base) + done;
            pieces[at].iov_len -= done;
        }
    }
    return true;
}

// A pipe holds at most its capacity in pages, each in a slot of its own: once
// that many bytes have gone in after a frame, none of its pages is left.
void FrameOutput::Release()
{
    // Not a pipe: nothing was spliced.
    const int capacity = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    while (!held_.empty() && (capacity <= 0 || written_ - held_.front().end >= uint64_t(capacity))) {
        av_frame_free(&held_.front().frame);
        held_.pop_front();
    }
}

bool FrameOutput::Write(const std::string& header, const AVFrame* frame, const std::vector<iovec>& pieces)
{
    // What went through stdio first (a piped movie's description, "alive").
    if (std::fflush(stdout) != 0)
        return false;
    iovec line { const_cast<char*>(header.data()), header.size() };
    if (!Put({ line }, false))
        return false;
    if (!splicing_)
        return Put(pieces, false);
    AVFrame* held = av_frame_clone(frame);
    if (!held)
        throw std::bad_alloc();
    held_.push_back({ held, 0 });
    const bool put = Put(pieces, true);
    held_.back().end = written_;
    Release();
    return put;
}

} // namespace ornavel::decode
