#include "FarmTask.h"

#include "ChildProcess.h"
#include "CliError.h"
#include "FarmRetry.h"
#include "FrameSource.h"
#include "InputKind.h"
#include "LeftoverFiles.h"
#include "ModuleLoading.h"
#include "MovieJoin.h"
#include "MovieWriter.h"
#include "OutputLock.h"
#include "OutputName.h"
#include "PendingFile.h"
#include "RenderCommandLine.h"
#include "RenderInput.h"
#include "RenderJob.h"
#include "Slurm.h"
#include "TextHelpers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ornavel::cli {

namespace fs = std::filesystem;

namespace {
    // The node as Slurm names it, else the machine's name.
    std::string HostName()
    {
        if (const char* node = std::getenv("SLURMD_NODENAME"); node && *node)
            return node;
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0)
            return "this node";
        return name;
    }

    int64_t Now() { return int64_t(std::time(nullptr)); }

    double Seconds(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }

    [[noreturn]] void CannotSee(const std::string& what, const std::string& path, const std::string& reason)
    {
        throw InputError("node " + HostName() + " cannot see " + what + " \"" + path + "\" (" + reason
            + "): the input, the output's folder and the work folder must be on storage every node sees");
    }

    // A file created and removed again: the folder is there and takes files.
    void CheckWritableFolder(const std::string& what, const std::string& folder)
    {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            CannotSee(what, folder, error ? error.message() : "no such folder");
        const std::string probe
            = (fs::path(folder) / (".ornavel-farm-probe-" + HostName() + "-" + std::to_string(getpid())))
                  .string();
        std::ofstream file(probe);
        if (!file)
            CannotSee(what, folder, std::string("it takes no files: ") + std::strerror(errno));
        file.close();
        fs::remove(probe, error);
    }

    // The input as a node sees it: its file, or for an image sequence (a
    // name with a frame number place that is no file) the sequence's folder;
    // the render finds the frames in it, as on one machine.
    void CheckInputVisible(const std::string& input)
    {
        std::error_code error;
        if (fs::is_regular_file(input, error))
            return;
        if (ClassifyInput(input) == InputKind::Sequence) {
            const std::string folder = fs::path(input).parent_path().string();
            if (!fs::is_directory(folder, error))
                CannotSee("the input's folder", folder, error ? error.message() : "no such folder");
            return;
        }
        CannotSee("the input", input, error ? error.message() : "no such file");
    }

    // SLURM_ARRAY_TASK_ID, the chunk this task renders.
    int ChunkOfThisTask(const FarmJob& job)
    {
        const char* text = std::getenv("SLURM_ARRAY_TASK_ID");
        char* end = nullptr;
        const long chunk = text ? std::strtol(text, &end, 10) : -1;
        if (!text || *end != '\0' || chunk < 0 || chunk >= ChunkCount(job))
            throw InputError("farm task: SLURM_ARRAY_TASK_ID names no chunk of this job (it is run by Slurm, "
                             "as a task of the job's array)");
        return int(chunk);
    }

    // The CPUs Slurm gave this task, for a render that was not given its
    // threads: per task when the job asked for them, else on the node.
    std::string ThreadsOfThisTask()
    {
        for (const char* name : { "SLURM_CPUS_PER_TASK", "SLURM_JOB_CPUS_PER_NODE", "SLURM_CPUS_ON_NODE" }) {
            const char* text = std::getenv(name);
            if (!text)
                continue;
            // SLURM_JOB_CPUS_PER_NODE may read "4(x2)".
            const long cpus = std::strtol(text, nullptr, 10);
            if (cpus > 0 && cpus <= 4096)
                return std::to_string(cpus);
        }
        return "";
    }

    // The movie input's index that submit saved, for the render to read
    // rather than index the movie again (it does, where the input has
    // changed since).
    void AddInputIndex(const FarmJob& job, std::vector<std::string>& args)
    {
        std::error_code error;
        if (!job.inputPath.empty() && fs::is_regular_file(InputIndexFile(job), error))
            args.push_back("--input-index=" + InputIndexFile(job));
    }

    // Options of the final movie's encoding, which only a join that encodes
    // uses.
    bool IsEncoderOption(const std::string& argument)
    {
        for (const char* name : { "--video-codec=", "--crf=", "--preset=" })
            if (argument.rfind(name, 0) == 0)
                return true;
        return false;
    }

    // A movie's chunk has no sound (the join adds it over the whole movie)
    // and, when the join encodes, is lossless FFV1; when it copies, the
    // chunk is encoded as the movie is.
    std::vector<std::string> RenderArguments(const FarmJob& job, FrameSpan span, const std::string& target)
    {
        const bool movie = job.outputKind == OutputKind::Movie;
        std::vector<std::string> args = { job.program, "render" };
        for (const std::string& argument : job.renderArguments)
            if (!movie
                || (argument != "--no-audio" && (job.join == JoinMethod::Copy || !IsEncoderOption(argument))))
                args.push_back(argument);
        if (movie && job.join == JoinMethod::Encode)
            args.push_back("--video-codec=ffv1");
        if (movie)
            args.push_back("--no-audio");
        if (!job.inputPath.empty())
            args.push_back("--input=" + job.inputPath);
        AddInputIndex(job, args);
        args.push_back("--frames=" + std::to_string(span.first) + "-" + std::to_string(span.last));
        args.push_back("--output=" + target);
        args.push_back("--quiet");
        if (const std::string threads = ThreadsOfThisTask(); !job.threadsGiven && !threads.empty())
            args.push_back("--threads=" + threads);
        return args;
    }

    // Where the work folder is seen but the input or the output's folder is
    // not, the chunk's failure is noted there for status to show.
    void NoteUnseenStorage(const std::string& workFolder, const std::string& reason)
    {
        try {
            const FarmJob job = ReadFarmJob(workFolder);
            WriteMarker(ChunkMarker(job, ChunkOfThisTask(job), "failed"),
                Json { { "host", HostName() }, { "attempts", 0 }, { "reason", reason }, { "time", Now() } });
        } catch (const InputError&) {
            // The work folder itself is out of sight: the task's log says so.
        }
    }

    // The render running now, and whether the task was told to stop. The
    // render leads a group of its own, which a signal to the task's group
    // does not reach: an interrupt is passed on to it, and the task then ends
    // without trying again.
    std::atomic<pid_t> runningRender { 0 };
    std::atomic<bool> stopping { false };

    void StopRender()
    {
        stopping.store(true);
        if (const pid_t render = runningRender.load(); render > 0)
            kill(-render, SIGTERM);
    }

    std::string DescribeEnd(int status)
    {
        if (WIFSIGNALED(status)) {
            const char* name = strsignal(WTERMSIG(status));
            return "was ended by signal " + std::to_string(WTERMSIG(status))
                + (name ? std::string(" (") + name + ")" : std::string());
        }
        if (WIFEXITED(status))
            return "exited with status " + std::to_string(WEXITSTATUS(status));
        return "was lost";
    }

    // The size of a file, 0 when it is not there.
    std::uintmax_t SizeOf(const std::string& path)
    {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        return error ? 0 : size;
    }

    // The render's own last message ("ornavel: ..." without the name) among
    // what was appended to the chunk's log from `from` on; empty when none.
    std::string RenderMessage(const std::string& log, std::uintmax_t from)
    {
        std::ifstream in(log, std::ios::binary);
        in.seekg(std::streamoff(from));
        std::string line;
        std::string message;
        while (std::getline(in, line))
            if (line.rfind("ornavel: ", 0) == 0)
                message = line.substr(9);
        return message;
    }

    struct Attempt {
        bool rendered = false;
        std::string failure;
    };

    // One render of the chunk into its partial folder (a movie's frames) or
    // into the output itself (a sequence's frames, each written whole).
    Attempt RenderChunk(const FarmJob& job, int chunk, int attempt, int attempts)
    {
        const FrameSpan span = ChunkSpan(job, chunk);
        const std::string partial = ChunkPartialFolder(job, chunk);
        std::error_code error;
        fs::remove_all(partial, error);
        fs::create_directories(partial, error);
        if (error)
            throw InputError("cannot make \"" + partial + "\": " + error.message());
        // The render removes the frame files a killed attempt left under
        // their temporary names once it holds their claim.
        const std::string target
            = job.outputKind == OutputKind::Movie ? ChunkMovie(job, partial) : job.outputPath;

        const auto start = std::chrono::steady_clock::now();
        const std::string log = ChunkLog(job, chunk);
        const std::uintmax_t logBefore = SizeOf(log);
        int spawnError = 0;
        // The render writes into the task's own log. It leads a group of its
        // own, so that when it is killed its encoder goes with it rather than
        // finish the killed attempt's file in the next attempt's folder.
        // It ends when the task ends, however the task ends (killed by a
        // signal it cannot catch, say), rather than render on outside Slurm.
        // (The task runs on one thread, which outlives the render.)
        const pid_t child
            = SpawnChild(RenderArguments(job, span, target), { -1, 1, 2 }, spawnError, true, true);
        if (child < 0)
            throw InputError("cannot start \"" + job.program + "\" on node " + HostName() + ": "
                + SpawnFailure(job.program, spawnError));
        runningRender.store(child);
        if (stopping.load())
            kill(-child, SIGTERM);
        WriteMarker(ChunkMarker(job, chunk, "run"),
            Json { { "host", HostName() }, { "pid", child }, { "attempt", attempt }, { "attempts", attempts },
                { "started", Now() } });
        const int status = WaitForGroup(child);
        runningRender.store(0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // The render says why in the task's log; status shows it.
            const std::string message = RenderMessage(log, logBefore);
            return { false,
                "ornavel render " + DescribeEnd(status) + (message.empty() ? "" : ": " + message) };
        }

        WriteMarker((fs::path(partial) / "done.json").string(),
            Json { { "host", HostName() }, { "first", span.first }, { "last", span.last },
                { "seconds", Seconds(start) }, { "attempt", attempt }, { "attempts", attempts },
                { "finished", Now() } });
        // The chunk appears under its name whole, or not at all.
        fs::remove_all(ChunkFolder(job, chunk), error);
        fs::rename(partial, ChunkFolder(job, chunk), error);
        if (error)
            return { false, "cannot rename \"" + partial + "\": " + error.message() };
        return { true, "" };
    }
} // namespace

namespace {
    void JoinChunks(const FarmJob& job, std::ostream& out);

    // The output is there, and a join made it.
    bool Joined(const FarmJob& job)
    {
        std::error_code error;
        return fs::is_regular_file(JoinMarker(job, "done"), error)
            && fs::is_regular_file(job.outputPath, error);
    }

    // With the default join (copying the parts, no resources of its own
    // asked with --join-sbatch-arg), the task that finishes the last chunk
    // joins at once rather than leave it to the join job, which Slurm
    // starts only a scheduling pass or two after the array has ended (1 to
    // 2 s of a one-node farm's time); the join job then finds it done, or
    // joins when this one failed. The tasks finish their chunks by renaming
    // them into place before they look, so the last one sees every chunk;
    // two that look at once settle it by an exclusive claim.
    void JoinAfterLastChunk(const FarmJob& job, std::ostream& out)
    {
        if (job.outputKind != OutputKind::Movie || job.join != JoinMethod::Copy
            || !job.joinSbatchArguments.empty())
            return;
        for (int chunk = 0; chunk < ChunkCount(job); ++chunk)
            if (!ChunkFinished(job, chunk))
                return;
        const int claim
            = open(JoinMarker(job, "claim").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (claim < 0)
            return;
        close(claim);
        // Interrupted now (cancelled), the task ends as the join job would,
        // its unfinished output removed.
        StopOnInterruptWith(nullptr);
        try {
            JoinChunks(job, out);
        } catch (const std::exception& failure) {
            std::cerr << "ornavel farm: the join after the last chunk failed (" << failure.what()
                      << "); the join job tries again" << std::endl;
            return;
        }
        // The join job of this task's array has nothing left to do. (The
        // job is read again: a follow-up that queued this array wrote it
        // into job.json just after submitting it, maybe after this task
        // read the job.)
        const char* array = std::getenv("SLURM_ARRAY_JOB_ID");
        for (const FarmSubmission& submission : ReadFarmJob(job.workFolder).submissions)
            if (array && submission.arrayJob == array && !submission.joinJob.empty()) {
                try {
                    Scancel({ submission.joinJob });
                } catch (const InputError&) {
                    // It then runs, finds the output joined, and ends.
                }
            }
    }
} // namespace

RenderOptions WholeRender(const FarmJob& job)
{
    std::vector<std::string> args = { job.program, "render" };
    args.insert(args.end(), job.renderArguments.begin(), job.renderArguments.end());
    if (!job.inputPath.empty())
        args.push_back("--input=" + job.inputPath);
    AddInputIndex(job, args);
    args.push_back("--frames=" + std::to_string(job.firstFrame) + "-" + std::to_string(job.lastFrame));
    args.push_back("--output=" + job.outputPath);
    args.push_back("--quiet");
    const std::optional<RenderOptions> render = ParseRenderCommand(args);
    if (!render)
        throw InputError("the render options in \"" + JobFile(job.workFolder) + "\" are not a render");
    return *render;
}

FarmJob ReadJobOnNode(const std::string& workFolder)
{
    std::error_code error;
    if (!fs::is_regular_file(JobFile(workFolder), error))
        CannotSee("the work folder", workFolder, error ? error.message() : "it holds no job.json");
    const FarmJob job = ReadFarmJob(workFolder);
    CheckWritableFolder("the work folder", workFolder);
    if (!job.inputPath.empty())
        CheckInputVisible(job.inputPath);
    CheckWritableFolder("the output's folder", fs::path(job.outputPath).parent_path().string());
    return job;
}

void RunFarmTask(const std::string& workFolder, std::ostream& out)
{
    const FarmJob job = [&] {
        try {
            return ReadJobOnNode(workFolder);
        } catch (const InputError& unseen) {
            NoteUnseenStorage(workFolder, unseen.what());
            throw;
        }
    }();
    const int chunk = ChunkOfThisTask(job);
    const FrameSpan span = ChunkSpan(job, chunk);
    const std::string name = "chunk " + ChunkName(chunk) + " (frames " + std::to_string(span.first) + "-"
        + std::to_string(span.last) + ")";
    if (ChunkFinished(job, chunk)) {
        out << "ornavel farm: " << name << " is already finished" << std::endl;
        return;
    }
    std::error_code error;
    fs::remove(ChunkMarker(job, chunk, "failed"), error);
    const int attempts = job.retries + 1;
    // A chunk queued again after its task was killed goes on from the
    // attempt after the one the task was killed in.
    const int first = FirstAttempt(job, chunk);
    if (const std::optional<Json> retry = ReadMarker(ChunkMarker(job, chunk, "retry")); retry && first > 1)
        out << "ornavel farm: " << name << " queued again after " << retry->value("after", "its task ended")
            << ": attempt " << first << " of " << attempts << std::endl;
    std::string failure;
    int made = 0;
    StopOnInterruptWith(StopRender);
    for (int attempt = first; attempt <= attempts && !stopping.load(); ++attempt) {
        made = attempt;
        const Attempt result = RenderChunk(job, chunk, attempt, attempts);
        if (result.rendered) {
            fs::remove(ChunkMarker(job, chunk, "run"), error);
            fs::remove(ChunkMarker(job, chunk, "retry"), error);
            out << "ornavel farm: " << name << " done on " << HostName() << ", attempt " << attempt << " of "
                << attempts << std::endl;
            JoinAfterLastChunk(job, out);
            return;
        }
        failure = result.failure;
        std::cerr << "ornavel farm: " << name << ", attempt " << attempt << " of " << attempts << " on "
                  << HostName() << ": " << failure
                  << (attempt < attempts && !stopping.load() ? "; trying again" : "") << std::endl;
    }
    // A task told to stop (cancelled, or out of time) notes so: its chunk
    // did not fail its attempts, it was cut short in one.
    const bool interrupted = stopping.load();
    fs::remove_all(ChunkPartialFolder(job, chunk), error);
    WriteMarker(ChunkMarker(job, chunk, "failed"),
        Json { { "host", HostName() }, { "attempts", made }, { "interrupted", interrupted },
            { "reason", failure }, { "time", Now() } });
    fs::remove(ChunkMarker(job, chunk, "run"), error);
    fs::remove(ChunkMarker(job, chunk, "retry"), error);
    const std::string ended = !interrupted
        ? "failed " + std::to_string(attempts) + " times (last: " + failure + ")"
        : made == 0 ? std::string("was stopped before its first attempt")
                    : "was stopped during attempt " + std::to_string(made) + " of " + std::to_string(attempts)
            + " (last: " + failure + ")";
    throw InputError(name + " " + ended + "; `ornavel farm resume " + job.workFolder + "` renders it again");
}

namespace {
    // The chunks' parts into the movie by copying them: each part is checked
    // first, so that a part a node could not read says which chunk to render
    // again.
    struct PartsUnreadable : InputError {
        PartsUnreadable(const std::string& what, std::vector<int> which)
            : InputError(what)
            , chunks(std::move(which))
        {
        }
        std::vector<int> chunks;
    };

    void CopyChunks(const FarmJob& job, const PreparedRender& render)
    {
        std::vector<MoviePart> parts;
        std::vector<int> unreadable;
        std::string first;
        for (int chunk = 0; chunk < ChunkCount(job); ++chunk) {
            const std::string path = ChunkMovie(job, ChunkFolder(job, chunk));
            const FrameSpan span = ChunkSpan(job, chunk);
            const int64_t frames = int64_t(span.last) - span.first + 1;
            std::string reason;
            const int64_t found = CountPartFrames(path, reason);
            if (found != frames) {
                unreadable.push_back(chunk);
                if (first.empty())
                    first = "chunk " + ChunkName(chunk) + "'s part \"" + path + "\" "
                        + (found < 0 ? "cannot be read (" + reason + ")"
                                     : "holds " + std::to_string(found) + " frames, not "
                                    + std::to_string(frames));
            }
            parts.push_back({ path, frames });
        }
        if (!unreadable.empty()) {
            std::vector<std::string> names;
            for (size_t k = 1; k < unreadable.size(); ++k)
                names.push_back(ChunkName(unreadable[k]));
            throw PartsUnreadable(first
                    + (unreadable.size() > 1 ? " (and those of chunks " + JoinedList(names, ", ") + ")" : "")
                    + ": ornavel farm resume " + ShellQuoted(job.workFolder) + " renders "
                    + (unreadable.size() > 1 ? "them" : "it") + " again",
                unreadable);
        }
        PendingFile file(render.output.path);
        JoinMovieParts(file, MovieFormatOf(render), parts, job.workFolder);
    }

    // The chunks' lossless frames into the movie, encoded once as one
    // render of all the frames would encode them.
    void EncodeChunks(const FarmJob& job, const PreparedRender& render)
    {
        PendingFile file(render.output.path);
        MovieWriter movie(file, MovieFormatOf(render));
        for (int chunk = 0; chunk < ChunkCount(job); ++chunk) {
            RenderOptions chunkInput;
            chunkInput.inputPath = ChunkMovie(job, ChunkFolder(job, chunk));
            const std::unique_ptr<FrameSource> source = OpenFrameSource(chunkInput);
            const FrameSpan span = ChunkSpan(job, chunk);
            const int32_t frames = span.last - span.first + 1;
            if (source->Info().still || source->Info().frameCount != frames)
                throw InputError("chunk " + ChunkName(chunk) + " holds "
                    + std::to_string(source->Info().frameCount) + " frames, not " + std::to_string(frames)
                    + ": remove its folder and resume");
            // Each sample reaches the encoder as it left the render: 8-bit
            // chunks read as they are, 16-bit ones into a float world, which
            // holds every 16-bit value (a 16-bit world does not).
            const Depth depth = source->Info().depth == Depth::Bits8 ? Depth::Bits8 : Depth::Float;
            for (int32_t frame = 0; frame < frames; ++frame)
                movie.WriteFrame(source->Read(source->Info().firstFrame + frame, depth));
        }
        movie.Finish();
    }
} // namespace

namespace {
    // Once the array has ended: the chunks whose tasks were killed queued
    // again (true), or every chunk finished (false). When some chunk did not
    // finish and cannot be retried, InputError naming the chunks; the join
    // notes it as its failure.
    bool FinishOrRetry(FarmJob job, std::ostream& out)
    {
        std::vector<std::string> missing;
        for (int chunk = 0; chunk < ChunkCount(job); ++chunk)
            if (!ChunkFinished(job, chunk))
                missing.push_back(ChunkName(chunk));
        if (missing.empty())
            return false;
        if (!QueueKilledChunks(job, out).empty())
            return true;
        const std::string reason = "chunks " + JoinedList(missing, ", ")
            + " did not finish (ornavel farm status says why; ornavel farm resume "
            + ShellQuoted(job.workFolder) + " renders them again)";
        if (job.outputKind == OutputKind::Movie)
            WriteMarker(JoinMarker(job, "failed"), Json { { "host", HostName() }, { "reason", reason } });
        throw InputError(
            "farm " + std::string(job.outputKind == OutputKind::Movie ? "join" : "watch") + ": " + reason);
    }
} // namespace

namespace {
    void JoinChunks(const FarmJob& job, std::ostream& out)
    {
        std::error_code error;
        const auto start = std::chrono::steady_clock::now();
        fs::remove(JoinMarker(job, "failed"), error);
        fs::remove(JoinMarker(job, "done"), error);
        WriteMarker(JoinMarker(job, "run"), Json { { "host", HostName() }, { "started", Now() } });
        try {
            // The movie as one render of all the frames would write it: the
            // same encoding, size, rate and audio.
            const RenderOptions asked = WholeRender(job);
            const minihost::Module module = LoadModule(asked.pluginPath);
            const PreparedRender render = PrepareRender(asked, module);
            // Held while the movie is written, as a render holds it; what a
            // killed join left goes once it is held.
            const OutputLock claim(render.output.path, false, 0, 0);
            if (claim.held())
                RemoveLeftoverFiles(render.output, 0, 0);
            if (job.join == JoinMethod::Copy)
                CopyChunks(job, render);
            else
                EncodeChunks(job, render);
        } catch (const std::exception& failure) {
            Json marker { { "host", HostName() }, { "reason", failure.what() } };
            if (const auto* unreadable = dynamic_cast<const PartsUnreadable*>(&failure))
                marker["unreadableChunks"] = unreadable->chunks;
            WriteMarker(JoinMarker(job, "failed"), marker);
            fs::remove(JoinMarker(job, "run"), error);
            throw;
        }
        // The parts are not needed once the output is whole: they take as
        // much room as the output (ten times as much as lossless chunks).
        // They go after join.done says so, so that no chunk is ever taken as
        // finished without its part and without a join that used it.
        WriteMarker(JoinMarker(job, "done"),
            Json {
                { "host", HostName() }, { "seconds", Seconds(start) }, { "partsRemoved", !job.keepChunks } });
        if (!job.keepChunks)
            for (int chunk = 0; chunk < ChunkCount(job); ++chunk)
                fs::remove(ChunkMovie(job, ChunkFolder(job, chunk)), error);
        fs::remove(JoinMarker(job, "run"), error);
        out << "ornavel farm: joined " << ChunkCount(job) << " chunks into \"" << job.outputPath << "\" in "
            << Seconds(start) << " s" << std::endl;
    }
} // namespace

void RunFarmWatch(const std::string& workFolder, std::ostream& out)
{
    // It reads and writes the work folder alone (the tasks see to the rest).
    const FarmJob job = ReadFarmJob(workFolder);
    try {
        if (!FinishOrRetry(job, out))
            out << "ornavel farm: every chunk is finished" << std::endl;
    } catch (const InputError& unfinished) {
        // Not a failure of the watch: status tells each chunk's own.
        out << "ornavel farm: " << unfinished.what() << std::endl;
    }
}

void RunFarmJoin(const std::string& workFolder, std::ostream& out)
{
    const FarmJob job = ReadJobOnNode(workFolder);
    if (job.outputKind != OutputKind::Movie)
        throw InputError("farm join: the output of this job is not a movie; its tasks write it");
    std::error_code error;
    if (FinishOrRetry(job, out))
        return;
    if (Joined(job)) {
        out << "ornavel farm: \"" << job.outputPath << "\" was joined already, by the task of its last chunk"
            << std::endl;
        return;
    }
    if (FinishOrRetry(job, out))
        return;
    JoinChunks(job, out);
}

} // namespace ornavel::cli
