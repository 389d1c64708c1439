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

// Joins the finished chunks into the output movie (copying their parts, or
// encoding it once), written under a temporary name and renamed when
// complete. Run once the array has ended: when a chunk is not finished
// because its task was killed, queues it again with a join of its own
// instead (FarmRetry.h); InputError when a chunk failed for good.
void RunFarmJoin(const std::string& workFolder, std::ostream& out);

// A sequence's follow-up: queues again the chunks whose tasks were killed.
void RunFarmWatch(const std::string& workFolder, std::ostream& out);

} // namespace ornavel::cli
