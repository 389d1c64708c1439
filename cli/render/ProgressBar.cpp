/*
 * Draws the render's progress for a person and reports it as plain lines for a program.
 * ProgressBar counts frames and redraws one terminal line through ProgressLineFor, which fits the
 * text of ProgressLine to the terminal's width. ProgressLines keeps its own count and writes to a
 * descriptor. Neither class locks its count, so calls of FrameDone on one object must not overlap.
 */
#include "ProgressBar.h"

#include "mapping/TruncateToInt32.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace ornavel::cli {

std::string ProgressLine(int64_t done, int64_t total, double seconds, int width)
{
    std::string line;
    if (total > 0) {
        // Whole-number division rounds down, so the last cell fills only with the last frame: 47
        // of 48 in 30 cells gives 29. Expects done to lie between 0 and total.
        const int64_t filled = done * width / total;
        line.append(1, '[').append(size_t(filled), '#').append(size_t(width - filled), '-').append("] ");
        line.append(std::to_string(done)).append("/").append(std::to_string(total)).append(" frames");
    } else {
        line.append(std::to_string(done)).append(" frames"); // how many there are is not known
    }
    if (seconds > 0.0 && done > 0) {
        const double rate = double(done) / seconds;
        char text[32];
        std::snprintf(text, sizeof text, "  %.1f frames/s", rate);
        line += text;
        if (done < total && total > 0) {
            // Rounded; past int32 (68 years) it stays at the most int32 holds.
            const int64_t left = RoundToInt32(std::min(double(total - done) / rate, 2147483647.0));
            // 3725 seconds show as 1:02:05, and 125 seconds as 2:05.
            if (left >= 3600)
                std::snprintf(text, sizeof text, "  %lld:%02lld:%02lld left",
                    static_cast<long long>(left / 3600), static_cast<long long>(left / 60 % 60),
                    static_cast<long long>(left % 60));
            else
                std::snprintf(text, sizeof text, "  %lld:%02lld left", static_cast<long long>(left / 60),
                    static_cast<long long>(left % 60));
            line += text;
        }
    }
    return line;
}

std::string ProgressLineFor(int64_t done, int64_t total, double seconds, int columns)
{
    constexpr int kWidest = 30;
    if (columns <= 0)
        return ProgressLine(done, total, seconds, kWidest);
    // Measured with no cells, the rest of the line tells how many fit: 40 characters of text in 60
    // columns leave 60 - 1 - 40 = 19 cells, and in 80 columns the 39 are held to 30.
    const int text = int(ProgressLine(done, total, seconds, 0).size());
    std::string line = ProgressLine(done, total, seconds, std::clamp(columns - 1 - text, 0, kWidest));
    if (int(line.size()) > columns - 1)
        line.resize(size_t(std::max(columns - 1, 0)));
    return line;
}

namespace {
    int TerminalColumns()
    {
        // Asked at each drawing, so a resized terminal is followed; 0 makes ProgressLineFor use
        // the widest bar.
        winsize size {};
        return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
    }
} // namespace

ProgressBar::ProgressBar(int64_t total, bool enabled)
    : total_(total)
    , shown_(enabled && isatty(STDERR_FILENO) == 1)
    , start_(std::chrono::steady_clock::now())
{
    if (shown_)
        std::fprintf(stderr, "\r%s", ProgressLineFor(0, total_, 0.0, TerminalColumns()).c_str());
}

ProgressBar::~ProgressBar()
{
    if (shown_)
        std::fputc('\n', stderr);
}

void ProgressBar::FrameDone()
{
    ++done_;
    if (!shown_)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The carriage return draws over the last line, and the escape removes what a longer one left
    // behind.
    std::fprintf(stderr, "\r%s\x1b[K",
        ProgressLineFor(done_, total_, seconds, TerminalColumns()).c_str()); // and clear the rest
    std::fflush(stderr);
}

ProgressLines::ProgressLines(int fd, int64_t total)
    : fd_(fd)
    , total_(total)
{
    Write();
}

void ProgressLines::FrameDone()
{
    ++done_;
    Write();
}

void ProgressLines::Write()
{
    // A negative fd_ stands both for no descriptor given and for one that failed. The class does
    // not close the descriptor; that stays with its owner.
    if (fd_ < 0)
        return;
    const std::string line = std::to_string(done_) + " " + std::to_string(total_) + "\n";
    // A pipe takes a line this short whole or not at all.
    if (write(fd_, line.data(), line.size()) != ssize_t(line.size()))
        fd_ = -1;
}

} // namespace ornavel::cli
