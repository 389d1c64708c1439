// What runs on the nodes: one chunk of a farm job (a task of its array) and
// the join that makes the final movie of the chunks.
#pragma once

#include "FarmJob.h"
#include "RenderOptions.h"

#include <ostream>

namespace ornavel::cli {

// The render of the whole job as `ornavel render` would read it from its
// command line: every frame into the final output.
RenderOptions WholeRender(const FarmJob& job);

// Reads the job and checks that this node sees the work folder, the input
// and the output's folder; InputError saying which it cannot see.
FarmJob ReadJobOnNode(const std::string& workFolder);

// Renders the chunk named by SLURM_ARRAY_TASK_ID with `ornavel render`,
// trying again up to the job's retries when a render fails, into a partial
// folder renamed into place when whole. InputError, naming the last
// attempt's failure, when every attempt failed.
void RunFarmTask(const std::string& workFolder, std::ostream& out);

// Joins the finished chunks into the output movie, encoded once, written
// under a temporary name and renamed when complete.
void RunFarmJoin(const std::string& workFolder, std::ostream& out);

} // namespace ornavel::cli
