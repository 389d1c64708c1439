#include "PageRender.h"

#include "ChildProcess.h"
#include "CliError.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <future>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    namespace fs = std::filesystem;

    // Every file the output names over the frames: the one image or movie,
    // or each frame of a sequence.
    std::vector<std::string> OutputFiles(const OutputName& output, int32_t first, int32_t last)
    {
        if (output.kind != OutputKind::Sequence)
            return { output.path };
        std::vector<std::string> files;
        for (int64_t frame = first; frame <= last; ++frame)
            files.push_back(FramePath(output, int32_t(frame)));
        return files;
    }

    // The last line of what the render said, without the program's name.
    std::string LastLine(const std::string& text)
    {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        line = line.substr(line.find_last_of('\n') == std::string::npos ? 0 : line.find_last_of('\n') + 1);
        if (line.rfind("ornavel: ", 0) == 0)
            line.erase(0, 9);
        return line.empty() ? "the render failed without a message" : line;
    }
} // namespace

PageRender::PageRender(std::string program)
    : program_(std::move(program))
{
}

PageRender::~PageRender()
{
    Cancel();
    if (watcher_.joinable())
        watcher_.join();
}

bool PageRender::Start(
    const std::vector<std::string>& arguments, const std::string& output, int32_t first, int32_t last)
{
    std::lock_guard lock(lock_);
    if (state_ == State::Running)
        return false;
    if (watcher_.joinable())
        watcher_.join(); // the last render's watcher has ended, or is about to
    const OutputName name = ClassifyOutput(output);
    int progress[2];
    if (pipe2(progress, O_CLOEXEC) != 0)
        throw InputError(std::string("cannot start the render: ") + std::strerror(errno));
    std::FILE* log = OpenChildLog();
    if (log == nullptr) {
        close(progress[0]);
        close(progress[1]);
        throw InputError(std::string("cannot start the render: ") + std::strerror(errno));
    }
    std::vector<std::string> newFrames;
    if (name.kind == OutputKind::Sequence) {
        std::error_code error;
        for (const std::string& file : OutputFiles(name, first, last))
            if (!fs::exists(file, error))
                newFrames.push_back(file);
    }
    std::vector<std::string> args { program_, "render" };
    args.insert(args.end(), arguments.begin(), arguments.end());
    for (const char* word : { "--quiet", "--progress-fd", "3" })
        args.push_back(word);
    // The render ends when this process ends, however it ends (killed,
    // crashed). The kernel's signal comes when the thread that started it
    // ends, so it is started on the thread that watches it, which ends only
    // after the render has: never while the preview runs.
    std::promise<std::pair<pid_t, int>> spawned;
    std::future<std::pair<pid_t, int>> spawnedChild = spawned.get_future();
    std::thread watcher([this, args, in = progress[0], out = progress[1], log, &spawned] {
        int error = 0;
        const pid_t child = SpawnChild(args, { -1, -1, fileno(log), out }, error, true, true);
        close(out);
        spawned.set_value({ child, error });
        if (child < 0) {
            close(in);
            std::fclose(log);
            return;
        }
        Watch(child, in, log);
    });
    const auto [child, error] = spawnedChild.get();
    if (child < 0) {
        watcher.join();
        throw InputError("cannot start the render: " + SpawnFailure(program_, error));
    }
    watcher_ = std::move(watcher);
    output_ = name;
    first_ = first;
    last_ = last;
    newFrames_ = std::move(newFrames);
    child_ = child;
    exited_ = false;
    cancelling_ = false;
    state_ = State::Running;
    done_ = 0;
    total_ = int64_t(last) - first + 1;
    started_ = std::chrono::steady_clock::now();
    seconds_ = 0.0;
    size_ = 0;
    error_.clear();
    return true;
}

void PageRender::Watch(pid_t child, int progress, std::FILE* log)
{
    // "DONE TOTAL" lines until the render closes its end.
    std::string pending;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(progress, buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        pending.append(buffer, size_t(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            long long done = 0, total = 0;
            if (std::sscanf(pending.c_str(), "%lld %lld", &done, &total) == 2) {
                std::lock_guard lock(lock_);
                done_ = done;
                total_ = total;
            }
        }
    }
    close(progress);
    // Ended but not reaped: until exited_ is set a cancel may still signal it.
    siginfo_t info {};
    while (waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) { }
    {
        std::lock_guard lock(lock_);
        exited_ = true;
    }
    Finish(WaitForGroup(child), log);
}

void PageRender::Finish(int status, std::FILE* log)
{
    const std::string said = ReadLog(log);
    std::fclose(log);
    std::lock_guard lock(lock_);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::error_code error;
    if (cancelling_) {
        // The render removed its unfinished file; a sequence's finished
        // frames of this render go too, as the render as a whole is not done.
        for (const std::string& file : newFrames_)
            fs::remove(file, error);
        state_ = State::Cancelled;
    } else if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        size_ = 0;
        for (const std::string& file : OutputFiles(output_, first_, last_)) {
            const uintmax_t size = fs::file_size(file, error);
            size_ += error ? 0 : int64_t(size);
        }
        state_ = State::Done;
    } else {
        error_ = LastLine(said);
        state_ = State::Failed;
    }
}

void PageRender::Cancel()
{
    std::lock_guard lock(lock_);
    if (state_ != State::Running || exited_ || cancelling_)
        return;
    cancelling_ = true;
    // As an interrupt: the render stops its encoder and removes its pending
    // file; what is left of its group goes when it has ended.
    kill(child_, SIGTERM);
}

nlohmann::json PageRender::Status()
{
    std::lock_guard lock(lock_);
    static const char* const names[] = { "idle", "running", "done", "failed", "cancelled" };
    nlohmann::json status = { { "state", names[int(state_)] } };
    if (state_ == State::Idle)
        return status;
    const double seconds = state_ == State::Running
        ? std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count()
        : seconds_;
    const double rate = seconds > 0.0 ? double(done_) / seconds : 0.0;
    status["output"] = output_.path;
    status["done"] = done_;
    status["total"] = total_;
    status["rate"] = rate;
    status["seconds"] = seconds;
    status["secondsLeft"]
        = rate > 0.0 ? nlohmann::json(double(total_ - done_) / rate) : nlohmann::json(nullptr);
    status["cancelling"] = cancelling_ && state_ == State::Running;
    if (state_ == State::Done)
        status["size"] = size_;
    if (state_ == State::Failed)
        status["error"] = error_;
    return status;
}

} // namespace ornavel::cli
