// The Slurm commands a farm job uses: sbatch, squeue, sacct and scancel,
// each started from an argument vector (no shell), with every job id one of
// ours and every file name passed as a value of its own, escaped where Slurm
// reads patterns in it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ornavel::cli {

// A batch job to submit: sbatch options, then the script and its arguments.
struct BatchJob {
    std::vector<std::string> options; // e.g. "--array=0-3"; user's first, so ours win
    std::string script;
    std::vector<std::string> scriptArguments;
};

// Submits the job and returns its id. InputError with sbatch's message when
// it refuses or cannot be run.
std::string Sbatch(const BatchJob& job);

// Array indices for --array, runs joined: "0-3,5,7-9"; sorted input.
std::string ArrayIndexList(const std::vector<int>& indices);

// A file name for sbatch's --output, which reads "%" as the start of a
// replacement: every "%" of the name doubled, then the pattern appended
// (e.g. "%a" for the array index).
std::string SlurmFilePattern(const std::string& path, const std::string& pattern);

// One job or array task as squeue or sacct reports it.
struct JobState {
    std::string job; // the job id ("12"), of the array for a task
    int task = -1; // the array index, or -1
    std::string state; // "PENDING", "RUNNING", "COMPLETED", "FAILED", ...
    std::string reason; // squeue only: why it waits
    std::string nodes; // where it runs or ran ("node[1-2]"); empty or "(null)" before
};

// The tasks and jobs of the given ids that squeue still knows (it forgets
// finished ones after a while); none when squeue cannot be asked.
std::optional<std::vector<JobState>> QueueStates(const std::vector<std::string>& jobs);

// The same from the accounting database; none when the cluster keeps no
// accounting or sacct cannot be asked.
std::optional<std::vector<JobState>> AccountingStates(const std::vector<std::string>& jobs);

// The working folder (--chdir) of a job squeue still knows, or none.
std::optional<std::string> JobFolder(const std::string& job);

// Cancels the jobs (whole arrays included); InputError with scancel's message
// when it fails.
void Scancel(const std::vector<std::string>& jobs);

// True for states in which a job can still run or is running.
bool StateIsActive(const std::string& state);

} // namespace ornavel::cli
