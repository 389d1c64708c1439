// Queueing a farm job's chunks with Slurm: one job array of the chunks and
// its follow-up, the join for a movie (which first queues again the chunks
// whose tasks were killed) or, for a sequence, a watch job that only does
// that.
#pragma once

#include "FarmJob.h"

#include <string>
#include <vector>

namespace ornavel::cli {

// The batch script in the work folder, which runs its arguments.
std::string TaskScript(const FarmJob& job);

// Submits an array of the chunks (none: the join alone) and its follow-up,
// which waits for every task of the array to end however it ends. InputError
// with Slurm's message when sbatch refuses; then nothing of it stays queued.
FarmSubmission SubmitChunks(const FarmJob& job, const std::vector<int>& chunks);

} // namespace ornavel::cli
