// ornavel farm submit | status | resume | cancel, and the task and join that
// Slurm runs on the nodes.
#pragma once

#include "FarmOptions.h"

#include <ostream>

namespace ornavel::cli {

// Runs the farm command; reports go to out. InputError for what cannot be
// used (options, the job, Slurm's refusals) and for a chunk that failed
// every attempt.
void RunFarm(const FarmOptions& options, std::ostream& out);

} // namespace ornavel::cli
