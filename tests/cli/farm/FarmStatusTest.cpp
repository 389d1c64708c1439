// What status says of a chunk and of the join from the work folder's
// markers and what Slurm reports, for the states a real cluster reaches that
// the test cluster cannot be made to reach on cue (a time limit, a requeue,
// a task that dies before it starts): a table of cases, each a chunk's
// markers, Slurm's word, and the state and words status must give.
#include "FarmStatus.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ornavel::cli::test {

namespace fs = std::filesystem;

namespace {
    FarmJob MovieJob(const std::string& folder)
    {
        FarmJob job;
        job.workFolder = folder;
        job.outputPath = folder + "/out.mp4";
        job.outputKind = OutputKind::Movie;
        job.firstFrame = 0;
        job.lastFrame = 9;
        job.chunkFrames = 10;
        job.submissions = { { "7", "8", { 0 }, 0 } };
        fs::create_directories(folder + "/chunks");
        fs::create_directories(folder + "/logs");
        return job;
    }

    void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }
} // namespace

TEST(FarmStatus, EachChunkIsReportedAsItStands)
{
    struct Case {
        const char* name;
        const char* slurm; // the task's state; empty: Slurm knows it no more
        bool runMarker; // the task started a render
        const char* failed; // the chunk's .failed marker; empty: none
        bool log; // Slurm opened the task's log
        ChunkState state;
        const char* says;
    };
    const Case cases[] = {
        { "queued", "PENDING", false, "", false, ChunkState::Queued, "queued (" },
        { "requeued", "REQUEUED", true, "", true, ChunkState::Queued, "requeued by Slurm" },
        { "completing", "COMPLETING", true, "", true, ChunkState::Ending, "ending (COMPLETING)" },
        { "running", "RUNNING", true, "", true, ChunkState::Running, "running on n1, attempt 1 of 3" },
        { "cancelled in a render", "CANCELLED", false, R"({"host":"n1","attempts":1,"interrupted":true})",
            true, ChunkState::Cancelled, "stopped on n1 during attempt 1 (cancelled)" },
        { "out of time", "TIMEOUT", false, R"({"host":"n1","attempts":2,"interrupted":true})", true,
            ChunkState::OutOfTime, "(out of time: ornavel farm resume --time=" },
        { "out of time unnoted", "TIMEOUT", true, "", true, ChunkState::OutOfTime, "out of time on n1" },
        { "failed its attempts", "FAILED", false, R"({"host":"n1","attempts":3,"reason":"bad frame"})", true,
            ChunkState::Failed, "failed on n1 after 3 attempts: bad frame" },
        { "died before it started", "FAILED", false, "", false, ChunkState::Failed,
            "before it could start: Slurm could not open its log" },
        { "task killed in a render", "FAILED", true, "", true, ChunkState::Failed,
            "its render with it (killed, or its node failed)" },
        { "cancelled while queued", "CANCELLED", false, "", false, ChunkState::Cancelled,
            "cancelled before it started" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const FarmJob job = MovieJob(folder.path());
        if (c.runMarker)
            WriteMarker(
                ChunkMarker(job, 0, "run"), Json { { "host", "n1" }, { "attempt", 1 }, { "attempts", 3 } });
        if (*c.failed)
            Touch(ChunkMarker(job, 0, "failed"), c.failed);
        if (c.log)
            Touch(ChunkLog(job, 0));
        SlurmView slurm { std::vector<JobState> {}, std::nullopt };
        if (*c.slurm)
            slurm.queue->push_back({ "7", 0, c.slurm, "Priority", "n1" });
        const JobReport report = ReportJob(job, slurm);
        ASSERT_EQ(report.chunks.size(), 1u);
        EXPECT_EQ(report.chunks[0].state, c.state);
        EXPECT_NE(report.chunks[0].text.find(c.says), std::string::npos) << report.chunks[0].text;
        const bool ended = c.state != ChunkState::Queued && c.state != ChunkState::Running
            && c.state != ChunkState::Ending;
        EXPECT_EQ(report.failed, ended);
        EXPECT_EQ(report.active, !ended);
    }
}

TEST(FarmStatus, AJobIsCompleteOnlyWhenItsOutputIsThere)
{
    ScratchFolder folder;
    const FarmJob job = MovieJob(folder.path());
    fs::create_directories(ChunkFolder(job, 0));
    WriteMarker(ChunkFolder(job, 0) + "/done.json", Json { { "host", "n1" }, { "seconds", 2.0 } });
    Touch(ChunkMovie(job, ChunkFolder(job, 0)));
    WriteMarker(JoinMarker(job, "done"), Json { { "host", "n2" } });
    const SlurmView slurm { std::vector<JobState> {}, std::nullopt };

    // The output has gone since the join.
    JobReport report = ReportJob(job, slurm);
    EXPECT_EQ(report.chunks[0].state, ChunkState::Done);
    EXPECT_EQ(report.joinState, "missing");
    EXPECT_FALSE(report.complete);
    EXPECT_TRUE(report.failed);

    Touch(job.outputPath);
    report = ReportJob(job, slurm);
    EXPECT_EQ(report.joinState, "done");
    EXPECT_TRUE(report.complete);
    EXPECT_FALSE(report.failed);

    // A join that could not read the chunk's part flags the chunk.
    fs::remove(JoinMarker(job, "done"));
    fs::remove(job.outputPath);
    WriteMarker(JoinMarker(job, "failed"),
        Json { { "host", "n2" }, { "reason", "unreadable" }, { "unreadableChunks", { 0 } } });
    report = ReportJob(job, slurm);
    EXPECT_EQ(report.chunks[0].state, ChunkState::Failed);
    EXPECT_NE(report.chunks[0].text.find("the join cannot read its part"), std::string::npos)
        << report.chunks[0].text;
    EXPECT_EQ(UnreadableChunks(job), std::vector<int> { 0 });
}

} // namespace ornavel::cli::test
