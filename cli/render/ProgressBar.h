// A one-line progress bar with the frame count, the rate and the time left,
// on standard error and only when it is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ornavel::cli {

// The bar's text after done of total frames in seconds: "[#####-----] 24/48
// frames  6.0 frames/s  0:04 left" (hours too when there are any). width is
// the number of cells of the bar. A total of 0 is not known (a movie on a
// pipe): "24 frames  6.0 frames/s", without a bar.
std::string ProgressLine(int64_t done, int64_t total, double seconds, int width = 30);

// The line for a terminal this many columns wide (0: not known, 30 cells):
// the bar narrower where the line would not fit, and the line cut short of
// the last column, so that redrawing it never wraps onto new lines.
std::string ProgressLineFor(int64_t done, int64_t total, double seconds, int columns);

class ProgressBar {
public:
    // Shows itself only when enabled and standard error is a terminal.
    ProgressBar(int64_t total, bool enabled);
    ~ProgressBar(); // ends the line if one was drawn
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void FrameDone();
    // Whether the bar is drawn: a line said meanwhile starts on a new line.
    bool Shown() const { return shown_; }

private:
    int64_t total_;
    int64_t done_ = 0;
    const bool shown_;
    std::chrono::steady_clock::time_point start_;
};

// The progress as lines "DONE TOTAL\n" on a descriptor (--progress-fd), for
// a program that runs the render: "0 TOTAL" at the start, then one line as
// each frame is finished; TOTAL 0 where it is not known (a movie on a pipe). A descriptor that fails (its
// reader has gone) is written no more; the render goes on.
class ProgressLines {
public:
    ProgressLines(int fd, int64_t total); // fd -1: nothing is written
    ProgressLines(const ProgressLines&) = delete;
    ProgressLines& operator=(const ProgressLines&) = delete;

    void FrameDone();

private:
    void Write();

    int fd_;
    int64_t total_;
    int64_t done_ = 0;
};

} // namespace ornavel::cli
