// ornavel farm submit | status | resume | cancel, and the task and join that
// Slurm runs on the nodes.
#pragma once

#include "FarmOptions.h"

#include <ostream>

namespace ornavel::cli {

// Runs the farm command; reports go to out. Returns the exit status:
// kExitSuccess, or for status kExitFarmFailed when a part of the job failed.
// InputError for what cannot be used (options, the job, Slurm's refusals).
int RunFarm(const FarmOptions& options, std::ostream& out);

} // namespace ornavel::cli
