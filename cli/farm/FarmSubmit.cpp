#include "FarmSubmit.h"

#include "CliError.h"
#include "Slurm.h"

#include <ctime>
#include <filesystem>

namespace ornavel::cli {

namespace fs = std::filesystem;

namespace {
    // Slurm's default MaxArraySize: array indexes run from 0 to this less one.
    constexpr int kDefaultMaxArraySize = 1001;
} // namespace

std::string TaskScript(const FarmJob& job) { return (fs::path(job.workFolder) / "task.sh").string(); }

FarmSubmission SubmitChunks(const FarmJob& job, const std::vector<int>& chunks)
{
    FarmSubmission submission;
    submission.chunks = chunks;
    submission.time = int64_t(std::time(nullptr));
    const std::vector<std::string> taskCommand = { job.program, "farm", "task", job.workFolder };
    const std::string logs = (fs::path(job.workFolder) / "logs").string() + "/";
    // Our names come first, so that a --job-name of the user's wins;
    // the folders, logs, array and dependency come after, and ours win.
    std::vector<std::string> common = job.sbatchArguments;
    common.insert(common.end(), { "--chdir=" + job.workFolder, "--open-mode=append" });
    std::string maxRunning;
    if (job.maxRunning > 0)
        maxRunning = std::string(1, '%').append(std::to_string(job.maxRunning));
    if (!chunks.empty()) {
        BatchJob array { { "--job-name=ornavel-farm" }, TaskScript(job), taskCommand };
        array.options.insert(array.options.end(), common.begin(), common.end());
        array.options.insert(array.options.end(),
            { "--output=" + SlurmFilePattern(logs + "chunk-", "%a.log"),
                "--array=" + ArrayIndexList(chunks) + maxRunning });
        try {
            submission.arrayJob = Sbatch(array);
        } catch (const InputError& refusal) {
            // Slurm refuses an index past MaxArraySize as an invalid job
            // array, without saying which bound it met.
            if (std::string(refusal.what()).find("array") == std::string::npos)
                throw;
            throw InputError(std::string(refusal.what()) + " (the array's highest index is "
                + std::to_string(chunks.back()) + "; Slurm's MaxArraySize, "
                + std::to_string(kDefaultMaxArraySize)
                + " unless the cluster sets it, bounds the indexes: a larger --chunk makes fewer chunks)");
        }
    }
    // The follow-up waits for the whole array to end, however its tasks
    // ended (afterany): it joins when every chunk is finished, and queues
    // again the chunks whose tasks were killed while they have attempts left.
    const std::string after
        = submission.arrayJob.empty() ? "" : "--dependency=afterany:" + submission.arrayJob;
    try {
        if (job.outputKind == OutputKind::Movie) {
            BatchJob join { { "--job-name=ornavel-join" }, TaskScript(job),
                { job.program, "farm", "join", job.workFolder } };
            join.options.insert(join.options.end(), common.begin(), common.end());
            join.options.insert(
                join.options.end(), job.joinSbatchArguments.begin(), job.joinSbatchArguments.end());
            join.options.push_back("--output=" + SlurmFilePattern(logs + "join", ".log"));
            if (!after.empty())
                join.options.push_back(after);
            submission.joinJob = Sbatch(join);
        } else if (!chunks.empty() && job.retries > 0) {
            // One CPU is plenty to look at the chunks and queue a few again.
            BatchJob watch { { "--job-name=ornavel-watch" }, TaskScript(job),
                { job.program, "farm", "watch", job.workFolder } };
            watch.options.insert(watch.options.end(), common.begin(), common.end());
            watch.options.insert(watch.options.end(),
                { "--ntasks=1", "--cpus-per-task=1", "--output=" + SlurmFilePattern(logs + "watch", ".log"),
                    after });
            submission.watchJob = Sbatch(watch);
        }
    } catch (const InputError&) {
        if (!submission.arrayJob.empty())
            Scancel({ submission.arrayJob });
        throw;
    }
    return submission;
}

} // namespace ornavel::cli
