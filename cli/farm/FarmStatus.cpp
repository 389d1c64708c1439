/*
 * Works out how a farm job stands and prints it as text or JSON, once or until nothing is active.
 * AskSlurm takes one view of the queue and of accounting, and ReportJob combines it with the
 * marker files: ReportChunk judges each chunk, ReportJoin then judges the join from those totals,
 * and the active and failed flags follow from both. ShowStatus repeats this while it waits and
 * derives the exit status from the last report. Nothing here changes the job; the order in which
 * the evidence is consulted decides what is reported.
 */
#include "FarmStatus.h"

#include "CliError.h"
#include "FarmRetry.h"
#include "ProgressBar.h"
#include "TextHelpers.h"
#include "mapping/TruncateToInt32.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <thread>
#include <utility>

#include <unistd.h>

namespace ornavel::cli {

namespace fs = std::filesystem;

namespace {
    // The latest submission that queued the chunk.
    const FarmSubmission* LatestFor(const FarmJob& job, int chunk)
    {
        // Searched from the newest, because a chunk queued again is listed in several submissions:
        // for chunk 7 in arrays 100 and 120, only its task in 120 counts.
        for (auto it = job.submissions.rbegin(); it != job.submissions.rend(); ++it)
            if (std::find(it->chunks.begin(), it->chunks.end(), chunk) != it->chunks.end())
                return &*it;
        return nullptr;
    }

    bool IsOneOf(const std::string& state, std::initializer_list<const char*> names)
    {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return state == name; });
    }

    // Where Slurm ran the task, when it says.
    std::string NodeOf(const JobState& state, const std::string& fallback)
    {
        // Slurm's placeholders for a task without a node count as no answer, so the fallback,
        // often the host from the chunk's .run, is shown instead.
        return state.nodes.empty() || state.nodes == "(null)" || state.nodes == "None assigned" ? fallback
                                                                                                : state.nodes;
    }

    // Adds nothing when the marker has no attempts or 0 of them, so the text then reads "stopped
    // on node3 (cancelled)" without a gap.
    std::string Attempt(const Json& marker)
    {
        const int attempts = marker.value("attempts", 0);
        return attempts > 0 ? " during attempt " + std::to_string(attempts) : std::string();
    }

    // The latest array's join or watch job is still to run, or runs.
    bool FollowUpActive(const FarmJob& job, const SlurmView& slurm)
    {
        if (job.submissions.empty())
            return false;
        // Only the newest submission counts: an older follow-up has been superseded by the array
        // queued after it. An empty id stands for a job that was never submitted and is skipped;
        // task -1 asks for a job that is not an array.
        const FarmSubmission& latest = job.submissions.back();
        for (const std::string& id : { latest.joinJob, latest.watchJob })
            if (const std::optional<JobState> state = id.empty() ? std::nullopt : slurm.Find(id, -1);
                state && StateIsActive(state->state))
                return true;
        return false;
    }

    // A task that Slurm has seen end (or is ending) without its chunk being
    // done and without a note of the task's own.
    ChunkReport EndedWithoutNote(
        const FarmJob& job, int chunk, const JobState& state, const std::optional<Json>& run)
    {
        // Slurm's own node is preferred, then the host the attempt noted, then "?".
        const std::string node = NodeOf(state, run ? run->value("host", "?") : std::string("?"));
        if (state.state == "CANCELLED")
            return { chunk, {}, ChunkState::Cancelled,
                run ? "cancelled on " + node + " while it rendered" : "cancelled before it started" };
        if (state.state == "TIMEOUT")
            return { chunk, {}, ChunkState::OutOfTime,
                "out of time on " + node + ": ornavel farm resume --time=... gives it more" };
        // A .run without a .failed shows that the attempt began and could not say how it ended,
        // which is what a kill leaves behind.
        if (run)
            return { chunk, {}, ChunkState::Failed,
                "its task ended " + state.state + " on " + node + " during attempt "
                    + std::to_string(run->value("attempt", 1))
                    + ", its render with it (killed, or its node failed); ornavel farm resume renders it "
                      "again" };
        // Without a .run the log tells two cases apart. If there is none, Slurm could not even
        // open it, which points to storage that the node does not see; if there is one, the task
        // did start and its log has the reason.
        std::error_code error;
        if (!fs::exists(ChunkLog(job, chunk), error))
            return { chunk, {}, ChunkState::Failed,
                "its task ended " + state.state + " on " + node
                    + " before it could start: Slurm could not open its log in the work folder there, so "
                      "that "
                      "node most likely cannot see \""
                    + job.workFolder + "\" (it must be on storage every node sees, at the same path)" };
        return { chunk, {}, ChunkState::Failed,
            "its task ended " + state.state + " on " + node + " before its render started (see "
                + ChunkLog(job, chunk) + ")" };
    }

    ChunkReport ReportChunk(
        const FarmJob& job, int chunk, const SlurmView& slurm, const std::vector<int>& unreadable)
    {
        // Needs both the note and the files: a chunk whose done.json remains but whose frames or
        // part were deleted is judged below like any unfinished one. Being first, this also wins
        // over whatever Slurm still says of the task. The empty span in the reports returned here
        // is filled in by ReportJob.
        if (const std::optional<Json> result = ChunkResult(job, chunk); result && ChunkFinished(job, chunk)) {
            std::ostringstream text;
            text << "done on " << result->value("host", "?") << " in " << std::fixed << std::setprecision(1)
                 << result->value("seconds", 0.0) << " s";
            if (const int attempt = result->value("attempt", 1); attempt > 1) {
                text << " (attempt " << attempt;
                if (const int attempts = result->value("attempts", 0); attempts > 0)
                    text << " of " << attempts;
                text << ")";
            }
            // The chunk looks whole from here, but the join has listed it as unreadable; reported
            // as done, it would hide that it has to be rendered again.
            if (std::find(unreadable.begin(), unreadable.end(), chunk) != unreadable.end())
                return { chunk, {}, ChunkState::Failed,
                    text.str()
                        + ", but the join cannot read its part (see join): ornavel farm resume renders it "
                          "again" };
            return { chunk, {}, ChunkState::Done, text.str(), result->value("seconds", 0.0) };
        }
        const std::optional<JobState> state = ChunkTaskState(job, chunk, slurm);
        const std::optional<Json> run = ReadMarker(ChunkMarker(job, chunk, "run"));
        // States of a task that still waits or runs come before the .failed note, so a note from
        // an earlier attempt does not hide the new one. Final states match none of these tests and
        // go on to the notes below.
        if (state) {
            const std::string& name = state->state;
            if (name == "PENDING") {
                // A chunk queued again after its task was killed says so.
                std::string again;
                if (const std::optional<Json> retry = ReadMarker(ChunkMarker(job, chunk, "retry")))
                    again = ", to try attempt " + std::to_string(retry->value("attempt", 2)) + " of "
                        + std::to_string(retry->value("attempts", 2)) + " (" + retry->value("after", "")
                        + ")";
                return { chunk, {}, ChunkState::Queued, "queued (" + state->reason + ")" + again };
            }
            if (IsOneOf(name, { "REQUEUED", "REQUEUE_HOLD", "REQUEUE_FED" }))
                return { chunk, {}, ChunkState::Queued, "requeued by Slurm (" + name + ")" };
            if (IsOneOf(name, { "SUSPENDED", "STOPPED" }))
                return { chunk, {}, ChunkState::Queued, "suspended by Slurm (" + name + ")" };
            if (name == "CONFIGURING")
                return { chunk, {}, ChunkState::Running, "starting on " + NodeOf(*state, "?") };
            if (IsOneOf(name, { "RUNNING", "RESIZING" })) {
                std::string text = "running";
                // The .run is written by the task itself, so for a moment after the start there
                // may be none, and the text is then just "running".
                if (run)
                    text += " on " + run->value("host", "?") + ", attempt "
                        + std::to_string(run->value("attempt", 1)) + " of "
                        + std::to_string(run->value("attempts", 1));
                return { chunk, {}, ChunkState::Running, text };
            }
            // The chunk was found unfinished above, so a task that is already winding down will
            // not finish it. It still counts as active, and its final state decides later.
            if (IsOneOf(name, { "COMPLETING", "SIGNALING", "STAGE_OUT" }))
                return { chunk, {}, ChunkState::Ending,
                    "ending (" + name + "): its task has stopped without finishing it" };
        }
        if (const std::optional<Json> failed = ReadMarker(ChunkMarker(job, chunk, "failed"))) {
            const int attempts = failed->value("attempts", 0);
            const std::string host = failed->value("host", "?");
            const std::string reason = failed->value("reason", "");
            const std::string because = reason.empty() ? "" : ": " + reason;
            // The task knows that it was stopped but not by what; Slurm's state tells a time limit
            // from a cancel. When Slurm no longer knows the task, the text names both.
            if (failed->value("interrupted", false)) {
                if (state && state->state == "TIMEOUT")
                    return { chunk, {}, ChunkState::OutOfTime,
                        "stopped on " + host + Attempt(*failed)
                            + " (out of time: ornavel farm resume --time=... gives it more)" + because };
                const bool cancelled = state && state->state == "CANCELLED";
                return { chunk, {}, ChunkState::Cancelled,
                    "stopped on " + host + Attempt(*failed)
                        + (cancelled ? " (cancelled)" : " (cancelled, or out of time)") + because };
            }
            // Storage a node cannot see fails before any attempt, with its
            // own message; a render's own says more in the chunk's log.
            if (attempts == 0)
                return { chunk, {}, ChunkState::Failed, "failed on " + host + because };
            return { chunk, {}, ChunkState::Failed,
                "failed on " + host + " after " + Counted(attempts, "attempt") + because + " (see "
                    + ChunkLog(job, chunk) + ")" };
        }
        // The array's follow-up queues a killed task's chunk again once the
        // whole array has ended.
        if (const std::optional<ChunkRetry> retry = RetryOf(job, chunk, state);
            retry && FollowUpActive(job, slurm))
            return { chunk, {}, ChunkState::Queued,
                "to be queued again for attempt " + std::to_string(retry->attempt) + " of "
                    + std::to_string(retry->attempts) + " once its array has ended (" + retry->after + ")" };
        // Comes after the retry test, so that a killed task's chunk is called failed only when no
        // follow-up is left to queue it again.
        if (state)
            return EndedWithoutNote(job, chunk, *state, run);
        // Without an answer from squeue a missing state proves nothing, so the chunk is given as
        // running or queued, with the doubt in its text, and not as failed. A waiting ShowStatus
        // therefore keeps asking.
        if (!slurm.queue)
            return { chunk, {}, run ? ChunkState::Running : ChunkState::Queued,
                run ? "running? (squeue cannot be asked)" : "not finished (squeue cannot be asked)" };
        // Neither the queue nor accounting knows the task any more.
        return { chunk, {}, ChunkState::Failed,
            run ? "its task ended without finishing it (see the chunk's log)" : "not finished, not queued" };
    }

    // Must run after the chunks are counted, since an image or sequence is complete exactly when
    // all its frames are done. For a movie the join's own markers come first, and Slurm is
    // consulted only when neither is there. The state words set here are compared as strings in
    // ReportJob.
    void ReportJoin(const FarmJob& job, const SlurmView& slurm, JobReport& report)
    {
        auto set = [&](const char* state, const std::string& text) {
            report.joinState = state;
            report.joinText = text;
        };
        if (job.outputKind != OutputKind::Movie) {
            set("none", "none needed: each task writes its own frames");
            report.complete = report.framesDone == report.frames;
            return;
        }
        std::error_code error;
        if (const std::optional<Json> done = ReadMarker(JoinMarker(job, "done"))) {
            // The marker alone is not enough: a movie moved away after the join is reported as
            // missing, which counts as failed.
            if (fs::is_regular_file(job.outputPath, error)) {
                report.complete = true;
                return set("done",
                    "done on " + done->value("host", "?") + ": \"" + job.outputPath + "\" is complete");
            }
            return set("missing",
                "done on " + done->value("host", "?") + ", but \"" + job.outputPath
                    + "\" is not there (moved or removed since): ornavel farm resume joins it again");
        }
        if (const std::optional<Json> failed = ReadMarker(JoinMarker(job, "failed")))
            return set(
                "failed", "failed on " + failed->value("host", "?") + ": " + failed->value("reason", ""));
        // Earlier joins belong to arrays that were replaced, so only the newest submission's join
        // is looked up.
        const std::string id = job.submissions.empty() ? "" : job.submissions.back().joinJob;
        if (const std::optional<JobState> state = slurm.Find(id, -1)) {
            const std::string& name = state->state;
            if (name == "PENDING")
                return set("waiting", "waiting (" + state->reason + ")");
            if (IsOneOf(name, { "RUNNING", "CONFIGURING", "RESIZING" }))
                return set("running", "running");
            // Whatever else Slurm calls active, a suspended or requeued join for instance, is
            // shown as waiting. The states after this line are final.
            if (StateIsActive(name))
                return set("waiting", "waiting (" + name + ")");
            if (name == "CANCELLED")
                return set("cancelled", "cancelled (a chunk failed, or the job was cancelled)");
            if (name == "TIMEOUT")
                return set("out of time", "out of time: ornavel farm resume --time=... gives it more");
            // A join that Slurm gives as COMPLETED lands here too: without join.done, which was
            // looked for above, its good exit status does not count as success.
            return set("failed",
                "ended " + name + " (see " + (fs::path(job.workFolder) / "logs" / "join.log").string() + ")");
        }
        set(slurm.queue ? "not queued" : "unknown",
            slurm.queue ? "not queued" : "unknown (squeue cannot be asked)");
    }

    // Shows the two largest units only and cuts the rest: 3725 s become "1 h 2 min", 125 s become
    // "2 min 5 s".
    std::string Duration(double seconds)
    {
        const int32_t whole = RoundToInt32(seconds);
        std::ostringstream text;
        if (whole >= 3600)
            text << whole / 3600 << " h " << (whole % 3600) / 60 << " min";
        else if (whole >= 60)
            text << whole / 60 << " min " << whole % 60 << " s";
        else
            text << whole << " s";
        return text.str();
    }

    // The order in which both outputs list the counts. A new state has to be entered here as well
    // as in StateName, or its chunks are counted but never shown.
    constexpr ChunkState kStates[] = { ChunkState::Done, ChunkState::Running, ChunkState::Queued,
        ChunkState::Ending, ChunkState::Failed, ChunkState::Cancelled, ChunkState::OutOfTime };

    int CountOf(const JobReport& report, ChunkState state)
    {
        // The map holds only states that some chunk is in, so a missing entry means 0.
        const auto found = report.counts.find(state);
        return found == report.counts.end() ? 0 : found->second;
    }

    // These words are also the values and the keys in the JSON output, so changing one changes
    // what scripts read.
    const char* StateName(ChunkState state)
    {
        switch (state) {
        case ChunkState::Done:
            return "done";
        case ChunkState::Running:
            return "running";
        case ChunkState::Queued:
            return "queued";
        case ChunkState::Ending:
            return "ending";
        case ChunkState::Failed:
            return "failed";
        case ChunkState::Cancelled:
            return "cancelled";
        case ChunkState::OutOfTime:
            return "out of time";
        }
        return "failed";
    }

    // "3 done, 1 running, 0 queued, 0 failed", the states that are rarer
    // only when a chunk is in them.
    std::string CountsText(const JobReport& report)
    {
        std::string text;
        for (ChunkState state : kStates) {
            const int count = CountOf(report, state);
            // Three chunks done and one ending give "3 done, 0 running, 0 queued, 1 ending, 0
            // failed"; cancelled and out of time are left out while they are 0.
            const bool always = state == ChunkState::Done || state == ChunkState::Running
                || state == ChunkState::Queued || state == ChunkState::Failed;
            if (count > 0 || always)
                text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + StateName(state);
        }
        return text;
    }

    void PrintText(const FarmJob& job, const JobReport& report, std::ostream& out)
    {
        out << "farm job " << job.workFolder << "\n";
        for (const ChunkReport& chunk : report.chunks)
            out << "  chunk " << ChunkName(chunk.chunk) << " frames " << chunk.span.first << "-"
                << chunk.span.last << ": " << chunk.text << "\n";
        out << "chunks: " << CountsText(report) << ", of " << report.chunks.size() << "\n";
        out << "frames: " << report.framesDone << " of " << report.frames;
        const int runningCount = CountOf(report, ChunkState::Running);
        // Guards the division: before the first chunk is done there is no time to measure by. As
        // an example, 480 frames in 960 s are 0.50 frames/s per task; with 240 frames left and 2
        // tasks running, 240 / (0.5 * 2) gives "4 min 0 s".
        if (report.renderSeconds > 0) {
            // A task's speed from the chunks it finished; as many run at
            // once as are running now.
            const double perTask = double(report.framesDone) / report.renderSeconds;
            out << "; " << std::fixed << std::setprecision(2) << perTask << " frames/s per task";
            if (perTask > 0 && runningCount > 0 && report.framesDone < report.frames)
                out << ", about "
                    << Duration(double(report.frames - report.framesDone) / (perTask * runningCount))
                    << " left at " << runningCount << " tasks";
        }
        // The leading line break ends the frames line, which had to stay open for the optional
        // speed and time left.
        out << "\njoin: " << report.joinText << "\n";
        // Held back while anything is active, because a follow-up or a running task may still
        // render what is missing.
        if (report.failed && !report.active)
            out << "to render what is missing: ornavel farm resume " << ShellQuoted(job.workFolder) << "\n";
    }

    void PrintJson(const FarmJob& job, const JobReport& report, std::ostream& out)
    {
        Json chunks = Json::array();
        for (const ChunkReport& chunk : report.chunks)
            chunks.push_back(Json { { "chunk", chunk.chunk }, { "first", chunk.span.first },
                { "last", chunk.span.last }, { "state", StateName(chunk.state) }, { "text", chunk.text } });
        Json counts = Json::object();
        // Unlike the text, the JSON has every state, zeros included, so a reader need not test
        // whether a key is there.
        for (ChunkState state : kStates)
            counts[StateName(state)] = CountOf(report, state);
        const Json json { { "workFolder", job.workFolder }, { "output", job.outputPath },
            { "chunks", chunks }, { "counts", counts }, { "frames", report.frames },
            { "framesDone", report.framesDone }, { "renderSeconds", report.renderSeconds },
            { "join", Json { { "state", report.joinState }, { "text", report.joinText } } },
            { "complete", report.complete }, { "failed", report.failed }, { "active", report.active } };
        out << json.dump(2) << "\n";
    }

    // The one line --wait redraws on a terminal.
    std::string WaitLine(const JobReport& report, double seconds)
    {
        // framesDone grows only when a chunk is finished, so the bar moves by whole chunks and not
        // by single frames.
        return ProgressLine(report.framesDone, report.frames, seconds, 20) + "  " + CountsText(report)
            + "; join " + report.joinState;
    }
} // namespace

// The queue is searched first, so its view of a task wins over accounting's; accounting serves for
// tasks that have left the queue. A source that gave no answer is skipped, which makes "not found"
// and "could not ask" alike here: callers that care test queue themselves.
std::optional<JobState> SlurmView::Find(const std::string& job, int task) const
{
    for (const auto* states : { &queue, &accounting }) {
        if (!*states)
            continue;
        for (const JobState& state : **states)
            if (state.job == job && state.task == task)
                return state;
    }
    return std::nullopt;
}

// Covers all submissions, not just the newest, and leaves out the empty ids of arrays, joins and
// watch jobs that were not submitted.
std::vector<std::string> JobIds(const FarmJob& job)
{
    std::vector<std::string> ids;
    for (const FarmSubmission& submission : job.submissions)
        for (const std::string& id : { submission.arrayJob, submission.joinJob, submission.watchJob })
            if (!id.empty())
                ids.push_back(id);
    return ids;
}

// One query to each source covers all the job's ids, so that a job of many chunks does not ask
// Slurm once per chunk.
SlurmView AskSlurm(const FarmJob& job)
{
    const std::vector<std::string> ids = JobIds(job);
    return { QueueStates(ids), AccountingStates(ids) };
}

// The view's queue must hold an answer; the caller tests that first. Several tasks of one array
// share its id, which is listed once, in the order of first appearance.
std::vector<std::string> ActiveJobs(const SlurmView& slurm)
{
    std::vector<std::string> active;
    for (const JobState& state : *slurm.queue)
        if (StateIsActive(state.state) && std::find(active.begin(), active.end(), state.job) == active.end())
            active.push_back(state.job);
    return active;
}

// None when no submission lists the chunk, or when neither source knows its task. The chunk number
// serves as the array's task index.
std::optional<JobState> ChunkTaskState(const FarmJob& job, int chunk, const SlurmView& slurm)
{
    const FarmSubmission* submission = LatestFor(job, chunk);
    return submission ? slurm.Find(submission->arrayJob, chunk) : std::optional<JobState> {};
}

// The join names these in its join.failed. A marker without the list, or with something other than
// an array there, gives no chunks, and entries that are not integers are passed over.
std::vector<int> UnreadableChunks(const FarmJob& job)
{
    const std::optional<Json> failed = ReadMarker(JoinMarker(job, "failed"));
    if (!failed || !failed->contains("unreadableChunks") || !(*failed)["unreadableChunks"].is_array())
        return {};
    std::vector<int> chunks;
    for (const Json& chunk : (*failed)["unreadableChunks"])
        if (chunk.is_number_integer())
            chunks.push_back(chunk.get<int>());
    return chunks;
}

JobReport ReportJob(const FarmJob& job, const SlurmView& slurm)
{
    JobReport report;
    const std::vector<int> unreadable = UnreadableChunks(job);
    // Widened before the subtraction and the + 1, because frames 0 to 2147483647 are one more than
    // int32_t can count.
    report.frames = int64_t(job.lastFrame) - job.firstFrame + 1;
    for (int chunk = 0; chunk < ChunkCount(job); ++chunk) {
        ChunkReport chunkReport = ReportChunk(job, chunk, slurm, unreadable);
        chunkReport.chunk = chunk;
        chunkReport.span = ChunkSpan(job, chunk);
        ++report.counts[chunkReport.state];
        if (chunkReport.state == ChunkState::Done) {
            // Both ends belong to the chunk, so 960 to 999 adds 40 frames. Only finished chunks
            // add frames and seconds, which keeps the speed in PrintText a ratio of matching
            // amounts.
            report.framesDone += int64_t(chunkReport.span.last) - chunkReport.span.first + 1;
            report.renderSeconds += chunkReport.seconds;
        }
        report.chunks.push_back(chunkReport);
    }
    // Placed after the loop because it compares framesDone with frames, and before the flags
    // because they read joinState and complete.
    ReportJoin(job, slurm, report);
    auto count = [&](ChunkState state) { return CountOf(report, state); };
    // This flag keeps ShowStatus waiting. A follow-up counts even when all its chunks have ended,
    // since it may queue killed ones again.
    report.active = count(ChunkState::Running) + count(ChunkState::Queued) + count(ChunkState::Ending) > 0
        || report.joinState == "waiting"
        || report.joinState == "running"
        // The follow-up of a complete job (a join job after the last task
        // joined) has nothing left to do.
        || (!report.complete && FollowUpActive(job, slurm));
    // Independent of active: a job can have a failed chunk while others still render. The join
    // states "not queued" and "unknown" set neither flag.
    report.failed
        = count(ChunkState::Failed) + count(ChunkState::Cancelled) + count(ChunkState::OutOfTime) > 0
        || report.joinState == "failed" || report.joinState == "cancelled"
        || report.joinState == "out of time" || report.joinState == "missing";
    return report;
}

int ShowStatus(const FarmJob& job, const StatusRequest& request, std::ostream& out)
{
    // What runs can only be followed where squeue answers; once it has, a
    // slurmctld that is away for a while is waited for.
    bool first = true;
    auto ask = [&] {
        const SlurmView slurm = AskSlurm(job);
        // True for the first call only, so a job that cannot be followed is refused at once, while
        // a squeue that falls silent later is just asked again.
        const bool asked = std::exchange(first, false);
        if (request.wait && asked && !slurm.queue)
            throw InputError("squeue cannot be asked, so the job cannot be followed; ornavel farm status "
                + ShellQuoted(job.workFolder) + " without --wait says what is known");
        return ReportJob(job, slurm);
    };
    JobReport report = ask();
    if (request.wait) {
        // Measures from the start of the waiting, not of the job; the steady clock is not moved by
        // changes to the system's time.
        const auto start = std::chrono::steady_clock::now();
        // Progress goes to stderr, so that out receives only the final report and the JSON stays
        // readable to a program.
        const bool terminal = isatty(STDERR_FILENO) == 1;
        std::string shown;
        while (report.active) {
            const double seconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (terminal) {
                // Returns to the start of the line and, after the text, clears to its end, as a
                // shorter line would leave the tail of the last one standing.
                std::fprintf(stderr, "\r%s\033[K", WaitLine(report, seconds).c_str());
            } else if (const std::string line = CountsText(report) + "; join " + report.joinState;
                       line != shown) {
                // In a log a line appears only when the counts or the join have changed, not at
                // each poll.
                std::fprintf(stderr, "%s\n", line.c_str());
                shown = line;
            }
            std::fflush(stderr);
            std::this_thread::sleep_for(std::chrono::duration<double>(request.pollSeconds));
            report = ask();
        }
        // Wipes the progress line, so the report does not begin behind it.
        if (terminal)
            std::fprintf(stderr, "\r\033[K");
    }
    if (request.json)
        PrintJson(job, report, out);
    else
        PrintText(job, report, out);
    // Reflects the last report: a job still running without a failed part also returns success, so
    // a script that needs the end has to wait or read "complete".
    return report.failed ? kExitFarmFailed : kExitSuccess;
}

} // namespace ornavel::cli
