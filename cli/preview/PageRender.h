// The page's Render: `ornavel render` run as a child process with the
// arguments of the copied command, one at a time, its progress read from the
// lines it writes to its descriptor 3 (--progress-fd 3).
//
// A child rather than the render job on a thread of the server: it writes
// exactly what the copied command writes (the same program with the same
// arguments), it takes its own interrupt handling along (a cancelled render
// removes its unfinished file as an interrupted one does), and whatever it
// does cannot stall or end the server.
#pragma once

#include "OutputName.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace ornavel::cli {

class PageRender {
public:
    // program: the ornavel executable to run.
    explicit PageRender(std::string program);
    // A render still running is cancelled and waited for.
    ~PageRender();
    PageRender(const PageRender&) = delete;
    PageRender& operator=(const PageRender&) = delete;

    // Starts `program render ARGUMENTS` writing output (a path as the
    // arguments name it, of frames first to last); false when a render is
    // running already. InputError when the child cannot start.
    bool Start(
        const std::vector<std::string>& arguments, const std::string& output, int32_t first, int32_t last);
    // Stops the running render; what it had not finished is removed.
    void Cancel();

    // {"state": "idle" | "running" | "done" | "failed" | "cancelled",
    //  "output", "done", "total", "rate" (frames per second), "secondsLeft",
    //  "size" (bytes, when done), "error" (when failed)}.
    nlohmann::json Status();

private:
    enum class State { Idle, Running, Done, Failed, Cancelled };
    void Watch(pid_t child, int progress, std::FILE* log);
    void Finish(int status, std::FILE* log);

    const std::string program_;
    std::mutex lock_;
    std::thread watcher_;
    State state_ = State::Idle;
    pid_t child_ = -1;
    bool exited_ = false; // the child has ended (and may be reaped): no more signals to it
    bool cancelling_ = false;
    OutputName output_;
    int32_t first_ = 0;
    int32_t last_ = 0;
    std::vector<std::string> newFrames_; // a sequence's frames that did not exist before
    int64_t done_ = 0;
    int64_t total_ = 0;
    std::chrono::steady_clock::time_point started_;
    double seconds_ = 0.0; // the time it took, once ended
    int64_t size_ = 0;
    std::string error_;
};

} // namespace ornavel::cli
