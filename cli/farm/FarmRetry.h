// Chunks whose tasks were killed, queued again. A task that fails or is
// stopped notes why in its chunk's .failed; one killed by a signal it cannot
// catch (SIGKILL, its node failing, the kernel out of memory) notes nothing,
// and leaves only the .run of the attempt it was in. The follow-up job of
// every array (the join for a movie, the watch job for a sequence) runs once
// the array has ended and queues such chunks again, as a new array with a
// follow-up of its own, until each has had the job's attempts (--retries
// more than the first). A chunk cancelled or out of time is left to resume.
#pragma once

#include "FarmJob.h"
#include "Slurm.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ornavel::cli {

struct ChunkRetry {
    int attempt = 0; // the attempt the next task starts with
    int attempts = 0; // of how many
    std::string after; // why: "its task ended FAILED on node3 during attempt 1"
};

// The retry of a chunk that is not finished, when its task (Slurm's state
// of it, when Slurm still knows it) ended without a note of its own, during
// an attempt that was not its last, and was neither cancelled nor out of
// time; none otherwise.
std::optional<ChunkRetry> RetryOf(const FarmJob& job, int chunk, const std::optional<JobState>& task);

// The attempt a chunk's task starts with: the one its .retry names, else 1.
int FirstAttempt(const FarmJob& job, int chunk);

// Queues again, as one new array with its follow-up, every chunk RetryOf
// names, each with a .retry saying its attempt; the new submission is kept
// in the job and job.json. Returns the chunks queued, none when there are
// none to retry. InputError when sbatch refuses (the .retry notes are then
// removed again).
std::vector<int> QueueKilledChunks(FarmJob& job, std::ostream& out);

} // namespace ornavel::cli
