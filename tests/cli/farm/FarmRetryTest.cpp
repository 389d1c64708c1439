// Which chunks the follow-up of an array queues again: only those whose task
// was killed mid-render (it left the .run of its attempt and no note of its
// end), while attempts remain; and what status says of them until the new
// task runs.
#include "FarmRetry.h"
#include "FarmStatus.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ornavel::cli::test {

namespace fs = std::filesystem;

namespace {
    FarmJob SequenceJob(const std::string& folder, int retries)
    {
        FarmJob job;
        job.workFolder = folder;
        job.outputPath = folder + "/f_%04d.png";
        job.outputKind = OutputKind::Sequence;
        job.lastFrame = 3;
        job.chunkFrames = 4;
        job.retries = retries;
        job.submissions = { { "7", "", { 0 }, 0, "8" } };
        fs::create_directories(folder + "/chunks");
        return job;
    }
} // namespace

TEST(FarmRetry, OnlyAKilledTaskIsRetriedAndOnlyWhileAttemptsRemain)
{
    struct Case {
        const char* name;
        const char* slurm; // the task's state; empty: Slurm knows it no more
        int runAttempt; // the attempt its .run names; 0: no .run
        bool failedNote; // the task noted its end in .failed
        int retries;
        int next; // the attempt it is queued again for; 0: not queued again
    };
    const Case cases[] = {
        { "killed in its first attempt", "FAILED", 1, false, 2, 2 },
        { "killed in its second", "FAILED", 2, false, 2, 3 },
        { "killed in its last", "FAILED", 3, false, 2, 0 },
        { "its node failed", "NODE_FAIL", 1, false, 2, 2 },
        { "out of memory", "OUT_OF_MEMORY", 1, false, 1, 2 },
        { "Slurm forgot the task", "", 1, false, 2, 2 },
        { "no retries", "FAILED", 1, false, 0, 0 },
        { "cancelled", "CANCELLED", 1, false, 2, 0 },
        { "out of time", "TIMEOUT", 1, false, 2, 0 },
        { "still running", "RUNNING", 1, false, 2, 0 },
        { "being requeued by Slurm", "REQUEUED", 1, false, 2, 0 },
        { "failed its attempts, and said so", "FAILED", 0, true, 2, 0 },
        { "stopped, and said so", "FAILED", 1, true, 2, 0 },
        { "never started a render", "FAILED", 0, false, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const FarmJob job = SequenceJob(folder.path(), c.retries);
        if (c.runAttempt > 0)
            WriteMarker(ChunkMarker(job, 0, "run"), Json { { "host", "n1" }, { "attempt", c.runAttempt } });
        if (c.failedNote)
            WriteMarker(ChunkMarker(job, 0, "failed"), Json { { "host", "n1" }, { "attempts", 3 } });
        std::optional<JobState> task;
        if (*c.slurm)
            task = JobState { "7", 0, c.slurm, "", "n2" };
        const std::optional<ChunkRetry> retry = RetryOf(job, 0, task);
        ASSERT_EQ(retry.has_value(), c.next > 0);
        if (!retry)
            continue;
        EXPECT_EQ(retry->attempt, c.next);
        EXPECT_EQ(retry->attempts, c.retries + 1);
        EXPECT_NE(retry->after.find(" on " + std::string(*c.slurm ? "n2" : "n1") + " during attempt "
                      + std::to_string(c.runAttempt)),
            std::string::npos)
            << retry->after;
    }
}

TEST(FarmRetry, StatusShowsTheRetryUntilItRuns)
{
    ScratchFolder folder;
    const FarmJob job = SequenceJob(folder.path(), 2);
    WriteMarker(ChunkMarker(job, 0, "run"), Json { { "host", "n1" }, { "attempt", 1 }, { "attempts", 3 } });
    EXPECT_EQ(FirstAttempt(job, 0), 1);

    // The task was killed; its watch job is still to run.
    SlurmView slurm {
        std::vector<JobState> { { "7", 0, "FAILED", "", "n1" }, { "8", -1, "PENDING", "", "" } }, std::nullopt
    };
    JobReport report = ReportJob(job, slurm);
    EXPECT_EQ(report.chunks[0].state, ChunkState::Queued);
    EXPECT_NE(report.chunks[0].text.find("to be queued again for attempt 2 of 3 once its array has ended"),
        std::string::npos)
        << report.chunks[0].text;
    EXPECT_TRUE(report.active);
    EXPECT_FALSE(report.failed);

    // Without a follow-up to queue it, the chunk has failed until resume.
    (*slurm.queue)[1].state = "CANCELLED";
    report = ReportJob(job, slurm);
    EXPECT_EQ(report.chunks[0].state, ChunkState::Failed);
    EXPECT_FALSE(report.active);

    // Queued again: the new array's task waits, and starts with attempt 2.
    FarmJob again = job;
    again.submissions.push_back({ "9", "", { 0 }, 0, "10" });
    WriteMarker(ChunkMarker(job, 0, "retry"),
        Json { { "attempt", 2 }, { "attempts", 3 },
            { "after", "its task ended FAILED on n1 during attempt 1" } });
    slurm.queue->push_back({ "9", 0, "PENDING", "Resources", "" });
    report = ReportJob(again, slurm);
    EXPECT_EQ(report.chunks[0].state, ChunkState::Queued);
    EXPECT_NE(report.chunks[0].text.find(
                  "queued (Resources), to try attempt 2 of 3 (its task ended FAILED on n1 during attempt 1)"),
        std::string::npos)
        << report.chunks[0].text;
    EXPECT_EQ(FirstAttempt(again, 0), 2);
}

} // namespace ornavel::cli::test
