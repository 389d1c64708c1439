/*
 * Decides which unfinished chunks deserve another attempt and queues them as one new array.
 * RetryOf weighs the chunk's own files against Slurm's state of its task; QueueKilledChunks asks
 * it about every chunk, leaves a .retry for each one chosen and submits them together.
 * FirstAttempt reads that note back, so the count of attempts carries on across arrays.
 */
#include "FarmRetry.h"

#include "CliError.h"
#include "FarmStatus.h"
#include "FarmSubmit.h"
#include "TextHelpers.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace ornavel::cli {

namespace fs = std::filesystem;

std::optional<ChunkRetry> RetryOf(const FarmJob& job, int chunk, const std::optional<JobState>& task)
{
    std::error_code error;
    if (ChunkFinished(job, chunk) || fs::exists(ChunkMarker(job, chunk, "failed"), error))
        return std::nullopt;
    const std::optional<Json> run = ReadMarker(ChunkMarker(job, chunk, "run"));
    if (!run)
        return std::nullopt; // it never started a render: nothing says another try would
    std::string ended = "ended";
    std::string node = run->value("host", "?");
    if (task) {
        // Still going; or stopped as asked (a cancel, the time limit); or
        // ended well without finishing, which no retry mends.
        for (const char* state : { "CANCELLED", "TIMEOUT", "DEADLINE", "COMPLETED" })
            if (task->state == state)
                return std::nullopt;
        if (StateIsActive(task->state))
            return std::nullopt;
        ended += " " + task->state;
        if (!task->nodes.empty() && task->nodes != "(null)" && task->nodes != "None assigned")
            node = task->nodes;
    }
    // With 2 retries there are 3 attempts: a task killed during attempt 1 gives attempt 2 of 3,
    // one killed during attempt 3 gives none.
    const int attempt = run->value("attempt", 1);
    const int attempts = job.retries + 1;
    if (attempt < 1 || attempt >= attempts)
        return std::nullopt;
    return ChunkRetry { attempt + 1, attempts,
        "its task " + ended + " on " + node + " during attempt " + std::to_string(attempt) };
}

int FirstAttempt(const FarmJob& job, int chunk)
{
    const std::optional<Json> retry = ReadMarker(ChunkMarker(job, chunk, "retry"));
    const int attempt = retry ? retry->value("attempt", 1) : 1;
    // Keeps a note within what the job allows now: a .retry naming attempt 4 in a job with 2
    // retries starts with attempt 3.
    return std::clamp(attempt, 1, job.retries + 1);
}

std::vector<int> QueueKilledChunks(FarmJob& job, std::ostream& out)
{
    const SlurmView slurm = AskSlurm(job);
    std::vector<int> chunks;
    std::vector<std::string> notes;
    for (int chunk = 0; chunk < ChunkCount(job); ++chunk) {
        const std::optional<ChunkRetry> retry = RetryOf(job, chunk, ChunkTaskState(job, chunk, slurm));
        if (!retry)
            continue;
        // Written before the submission, since a task may start as soon as sbatch has accepted it
        // and must find its attempt.
        WriteMarker(ChunkMarker(job, chunk, "retry"),
            Json { { "attempt", retry->attempt }, { "attempts", retry->attempts }, { "after", retry->after },
                { "time", int64_t(std::time(nullptr)) } });
        chunks.push_back(chunk);
        notes.push_back("chunk " + ChunkName(chunk) + " (" + retry->after + "): attempt "
            + std::to_string(retry->attempt) + " of " + std::to_string(retry->attempts));
    }
    if (chunks.empty())
        return chunks;
    try {
        // When SubmitChunks throws, nothing is appended, so the job in memory and job.json still
        // agree.
        job.submissions.push_back(SubmitChunks(job, chunks));
    } catch (const InputError&) {
        std::error_code error;
        for (int chunk : chunks)
            fs::remove(ChunkMarker(job, chunk, "retry"), error);
        throw;
    }
    WriteFarmJob(job);
    const FarmSubmission& submission = job.submissions.back();
    out << "ornavel farm: queued again as job array " << submission.arrayJob << ": "
        << JoinedList(notes, "; ") << std::endl;
    return chunks;
}

} // namespace ornavel::cli
