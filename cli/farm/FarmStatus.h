// What a farm job stands at, from its work folder's markers beside what
// Slurm says of its tasks: each chunk done, running, queued, ending, failed,
// cancelled or out of time, with the cause where one is known; the join;
// whether the output is complete. `farm status` shows it as text or JSON,
// and with --wait follows the job to its end; resume and cancel ask it what
// still runs.
#pragma once

#include "FarmJob.h"
#include "Slurm.h"

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ornavel::cli {

// What Slurm says of the job's tasks and joins: the queue first, then
// accounting.
struct SlurmView {
    std::optional<std::vector<JobState>> queue; // none: squeue cannot be asked
    std::optional<std::vector<JobState>> accounting;

    std::optional<JobState> Find(const std::string& job, int task) const;
};

// Every Slurm job id the job's submissions were given.
std::vector<std::string> JobIds(const FarmJob& job);
SlurmView AskSlurm(const FarmJob& job);
// Job ids of the job that Slurm still has queued or running.
std::vector<std::string> ActiveJobs(const SlurmView& slurm);
// What Slurm says of the task of the latest array that queued the chunk.
std::optional<JobState> ChunkTaskState(const FarmJob& job, int chunk, const SlurmView& slurm);

enum class ChunkState { Done, Running, Queued, Ending, Failed, Cancelled, OutOfTime };

struct ChunkReport {
    int chunk = 0;
    FrameSpan span {};
    ChunkState state = ChunkState::Queued;
    std::string text;
    double seconds = 0; // a done chunk's render time
};

struct JobReport {
    std::vector<ChunkReport> chunks;
    std::map<ChunkState, int> counts;
    int64_t frames = 0;
    int64_t framesDone = 0;
    double renderSeconds = 0;
    std::string joinState; // "none", "done", "missing", "failed", "waiting", "running", ...
    std::string joinText;
    bool complete = false; // every frame is in the output
    bool failed = false; // a chunk or the join failed, was cancelled or ran out of time
    bool active = false; // a task or the join is queued or running
};

JobReport ReportJob(const FarmJob& job, const SlurmView& slurm);

// The chunks that the last join found done but could not read; resume
// renders them again.
std::vector<int> UnreadableChunks(const FarmJob& job);

struct StatusRequest {
    bool json = false;
    bool wait = false; // follow the job until nothing of it is queued or running
    double pollSeconds = 2.0;
};

// Prints the job's status; returns the exit status: 0, or kExitFarmFailed
// when a chunk or the join failed, was cancelled or ran out of time. With
// wait, a progress bar on standard error (a terminal), or a line each time
// the counts change, until the job has ended.
int ShowStatus(const FarmJob& job, const StatusRequest& request, std::ostream& out);

} // namespace ornavel::cli
