// Standard output for frames of megabytes. Into a pipe the frame's pages
// are spliced (vmsplice) rather than copied: the reader's read() then takes
// them straight from the decoder's memory, one copy of the frame where a
// write() makes two. A spliced frame stays referenced, and so unchanged,
// until the bytes written after it fill the pipe: its pages have then all
// been read; those the pipe may hold when it is destroyed are kept until
// the process ends. Elsewhere (a file, /dev/null) the bytes are written.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <sys/uio.h>

namespace ornavel::decode {

class FrameOutput {
public:
    FrameOutput() = default;
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;
    ~FrameOutput();

    // The header line, then the pieces of frame's memory in order; frame
    // is referenced for as long as the pipe may hold its pages. False once
    // standard output has closed.
    bool Write(const std::string& header, const AVFrame* frame, const std::vector<iovec>& pieces);

private:
    bool Put(std::vector<iovec> pieces, bool splice);
    void Release();

    struct Held {
        AVFrame* frame;
        uint64_t end; // written_ after its last byte
    };
    std::deque<Held> held_;
    uint64_t written_ = 0;
    bool splicing_ = true; // until vmsplice is refused (not a pipe)
};

} // namespace ornavel::decode
