/*
 * Exercises the farm's job description from arithmetic to a finished movie. The first tests split
 * frame ranges into chunks, write a job into a work folder and read it back, and feed the reader
 * content it must refuse. Later ones check what a node sees of the input and how names and indexes
 * are spelled for Slurm, then turn a submit command line into a job and back into render options.
 * The last runs submit, each chunk's task and then the join as programs, in that order, since the
 * join needs the chunks' parts. Tests that touch files work in a folder of their own.
 */
#include "FarmJob.h"
#include "CliError.h"
#include "CommandLine.h"
#include "FarmTask.h"
#include "RunProgram.h"
#include "Slurm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

namespace ornavel::cli::test {

namespace fs = std::filesystem;

namespace {
    // Takes the arguments as a shell would split them, without the program name. Usage text or
    // notes go to a local stream and are dropped; a command line that yields no command makes
    // value() throw, which fails the calling test.
    Command Parse(std::vector<std::string> args)
    {
        // Stands in for argv[0]. It has to go in before the pointers are taken, since an insert
        // moves the strings.
        args.insert(args.begin(), "ornavel");
        // Holds pointers into the strings of args, which must stay unchanged until the parser
        // returns.
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out;
        return ParseCommandLine(int(argv.size()), argv.data(), out).value();
    }

    // Sets the frame range (last frame included) and the chunk size; the other fields keep
    // FarmJob's defaults, so a test that writes the job must still set workFolder.
    FarmJob JobOf(int32_t first, int32_t last, int32_t chunkFrames)
    {
        FarmJob job;
        job.firstFrame = first;
        job.lastFrame = last;
        job.chunkFrames = chunkFrames;
        return job;
    }

    // The process id keeps test programs running side by side apart. Two of these alive in one
    // process would share a folder, and the first destroyed would empty it for the other, so a
    // test holds one at a time.
    struct TemporaryFolder {
        fs::path path = fs::temp_directory_path() / ("ornavel-farm-job-" + std::to_string(getpid()));
        TemporaryFolder() { fs::create_directories(path); }
        ~TemporaryFolder() { fs::remove_all(path); }
    };
} // namespace

TEST(FarmJob, ChunksCoverEveryFrameOnceUpToTheLastFrameNumber)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t first, last, chunkFrames;
        int count;
        FrameSpan lastSpan;
    };
    // With 0-9 by 3 the chunks are 0-2, 3-5, 6-8 and a short 9-9. The case ending at kMax has 48
    // frames, so 10 a chunk gives four full chunks and one of 8, starting at kMax - 7. The last
    // case has 2^31 frames, a count that no int32 holds.
    for (const Case& c :
        { Case { 0, 31, 8, 4, { 24, 31 } }, Case { 0, 9, 3, 4, { 9, 9 } }, Case { 5, 5, 240, 1, { 5, 5 } },
            Case { 100, 339, 240, 1, { 100, 339 } }, Case { kMax - 47, kMax, 10, 5, { kMax - 7, kMax } },
            Case { 0, kMax, 1 << 30, 2, { 1 << 30, kMax } } }) {
        const FarmJob job = JobOf(c.first, c.last, c.chunkFrames);
        // Stops the test on a wrong count, as the loop and the last-span checks below index chunks
        // by it.
        ASSERT_EQ(ChunkCount(job), c.count) << c.first << "-" << c.last << " by " << c.chunkFrames;
        // The frame the next chunk must start with. It is 64-bit because one past the last frame
        // is kMax + 1 in two of the cases.
        int64_t next = c.first;
        for (int chunk = 0; chunk < c.count; ++chunk) {
            const FrameSpan span = ChunkSpan(job, chunk);
            // Equality rules out both a gap and an overlap between neighbouring chunks.
            EXPECT_EQ(span.first, next);
            EXPECT_LE(span.last, c.last);
            // Widened before the subtraction, so that the length is computed in 64 bits.
            EXPECT_LE(int64_t(span.last) - span.first + 1, c.chunkFrames);
            next = int64_t(span.last) + 1;
        }
        EXPECT_EQ(next, int64_t(c.last) + 1);
        EXPECT_EQ(ChunkSpan(job, c.count - 1).first, c.lastSpan.first);
        EXPECT_EQ(ChunkSpan(job, c.count - 1).last, c.lastSpan.last);
    }
}

TEST(FarmJob, DescriptionReadsBackAsWritten)
{
    TemporaryFolder folder;
    // 90 frames by 25 make four chunks, 10-34, 35-59, 60-84 and 85-99, which are the indexes 0 to
    // 3 of the first submission below.
    FarmJob job = JobOf(10, 99, 25);
    job.workFolder = folder.path.string();
    // The space here, and the quotes and percent sign in the next two paths, must come back
    // untouched; a quote has to be escaped inside a JSON string.
    job.program = "/opt/ornavel bin/ornavel";
    job.inputPath = "/shared/in \"1\".mov";
    job.outputPath = "/shared/out%.mp4";
    job.outputKind = OutputKind::Sequence;
    // The rotation holds a space and must stay one argument, not be split into two when read.
    job.renderArguments = { "--size=30", "--rotation=0:0 10:-90", "--floating" };
    job.threadsGiven = true;
    job.retries = 4;
    job.sbatchArguments = { "--partition=render", "--time=1:00:00" };
    job.joinSbatchArguments = { "--cpus-per-task=16" };
    job.maxRunning = 8;
    job.join = JoinMethod::Encode;
    // In order: array job, join job, chunks, time and watch job. The first entry leaves the watch
    // job out and the second has an empty join job, so both forms are written.
    job.submissions = { { "41", "42", { 0, 1, 2, 3 }, 1700000000 }, { "57", "", { 2 }, 1700000100, "58" } };
    WriteFarmJob(job);

    const FarmJob back = ReadFarmJob(folder.path.string());
    EXPECT_EQ(back.workFolder, job.workFolder);
    EXPECT_EQ(back.program, job.program);
    EXPECT_EQ(back.inputPath, job.inputPath);
    EXPECT_EQ(back.outputPath, job.outputPath);
    EXPECT_EQ(back.outputKind, job.outputKind);
    EXPECT_EQ(back.renderArguments, job.renderArguments);
    EXPECT_TRUE(back.threadsGiven);
    EXPECT_EQ(back.firstFrame, 10);
    EXPECT_EQ(back.lastFrame, 99);
    EXPECT_EQ(back.chunkFrames, 25);
    EXPECT_EQ(back.retries, 4);
    EXPECT_EQ(back.sbatchArguments, job.sbatchArguments);
    EXPECT_EQ(back.joinSbatchArguments, job.joinSbatchArguments);
    EXPECT_EQ(back.maxRunning, 8);
    EXPECT_EQ(back.join, JoinMethod::Encode);
    ASSERT_EQ(back.submissions.size(), 2u);
    EXPECT_EQ(back.submissions[1].arrayJob, "57");
    EXPECT_EQ(back.submissions[1].chunks, std::vector<int> { 2 });
    EXPECT_EQ(back.submissions[0].joinJob, "42");
    EXPECT_EQ(back.submissions[1].watchJob, "58");
    EXPECT_EQ(back.submissions[0].time, 1700000000);
}

TEST(FarmJob, AFolderWithoutAReadableJobIsRefused)
{
    TemporaryFolder folder;
    // The folder is still empty here, so this is the case of no job file at all.
    EXPECT_THROW(ReadFarmJob(folder.path.string()), InputError);
    // Nothing, JSON cut short, an object of another format, and valid JSON that is not an object.
    for (const char* content : { "", "{", "{\"format\": \"something else\"}", "[1, 2]" }) {
        // The stream is a temporary, closed at the end of the statement, so the content is on disk
        // before the read.
        std::ofstream(JobFile(folder.path.string())) << content;
        EXPECT_THROW(ReadFarmJob(folder.path.string()), InputError) << content;
    }
    // Frames a render does not take, and more chunks than can be counted (a
    // job of every int32 frame counted no chunk at all).
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // In order: a negative first frame, the whole int32 range, 2^31 chunks (one more than an int32
    // counts), a last frame before the first, and a chunk of no frames.
    for (const FarmJob& frames :
        { JobOf(-5, 3, 2), JobOf(-kMax - 1, kMax, 1), JobOf(0, kMax, 1), JobOf(4, 3, 1), JobOf(0, 9, 0) }) {
        FarmJob job = frames;
        job.workFolder = folder.path.string();
        // Writing must accept these jobs without complaint: the range is checked on reading, which
        // is where the refusal is expected.
        WriteFarmJob(job);
        EXPECT_THROW(ReadFarmJob(folder.path.string()), InputError) << job.firstFrame << "-" << job.lastFrame;
    }
    // The largest job still taken: frames 1 to kMax, one a chunk, make exactly kMax chunks.
    // Starting at 0 would add the one too many refused above.
    FarmJob widest = JobOf(1, kMax, 1);
    widest.workFolder = folder.path.string();
    WriteFarmJob(widest);
    EXPECT_EQ(ChunkCount(ReadFarmJob(folder.path.string())), kMax);
}

// A node sees a movie or still by its file and an image sequence by its
// folder, since the sequence's name is a pattern, not a file.
TEST(FarmJob, ANodeSeesTheInputAsTheRenderOpensIt)
{
    TemporaryFolder folder;
    const std::string root = folder.path.string();
    fs::create_directories(folder.path / "in");
    std::ofstream(folder.path / "in" / "f_0001.png") << "frame";
    std::ofstream(folder.path / "clip.mp4") << "movie";
    FarmJob job = JobOf(1, 1, 1);
    job.workFolder = root;
    job.outputPath = root + "/out.mkv";
    job.outputKind = OutputKind::Movie;
    // Each input with the words its refusal must contain, or null where the node must accept it.
    // Both ways of writing a sequence, %04d and ####, name the frame made above.
    const std::pair<std::string, const char*> cases[] = {
        { root + "/clip.mp4", nullptr },
        { root + "/in/f_%04d.png", nullptr },
        { root + "/in/f_####.png", nullptr },
        { root + "/gone.mp4", "cannot see the input \"" },
        { root + "/gone/f_%04d.png", "cannot see the input's folder" },
    };
    for (const auto& [input, refusal] : cases) {
        SCOPED_TRACE(input);
        job.inputPath = input;
        // ReadJobOnNode is given just the folder, so the changed input has to reach it through the
        // job file.
        WriteFarmJob(job);
        if (!refusal) {
            EXPECT_NO_THROW(ReadJobOnNode(root));
            continue;
        }
        // Caught by hand because the message is checked too; an exception of another type escapes
        // and fails the test.
        try {
            ReadJobOnNode(root);
            ADD_FAILURE() << "seen";
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(refusal), std::string::npos) << error.what();
        }
    }
}

TEST(FarmJob, SlurmReadsNoPatternInAFileName)
{
    // Slurm expands % in log names, so the percent signs of the folder part are doubled to stand
    // for themselves, while the %a of the second argument stays live for the array index.
    EXPECT_EQ(SlurmFilePattern("/shared/100%/f_%04d.png.farm/logs/chunk-", "%a.log"),
        "/shared/100%%/f_%%04d.png.farm/logs/chunk-%a.log");
    EXPECT_EQ(SlurmFilePattern("/plain/", "join.log"), "/plain/join.log");
    // Consecutive indexes fold into a range and a lone one stands by itself: 0 to 3 become 0-3, 5
    // stays, 7 to 9 become 7-9.
    EXPECT_EQ(ArrayIndexList({ 0, 1, 2, 3, 5, 7, 8, 9 }), "0-3,5,7-9");
    EXPECT_EQ(ArrayIndexList({ 2 }), "2");
}

// What submit hands the tasks is read back by the render's own command line
// into the render the user asked for: the same values, frames and output.
TEST(FarmJob, TasksRenderWhatSubmitWasGiven)
{
    // The module named relative to here, as a user may (the style is read
    // by the names of the module named).
    const std::string module = fs::relative(ORNAVEL_MODULE).string();
    // Mixes values given as a separate word with values after an equals sign. The same list goes
    // to submit and to the direct render, so a difference found at the end comes from the farm.
    const std::vector<std::string> render = { "--size", "30", "--rotation=-20", "--center", "0:10,20 9:30,40",
        "--mirroring", "Fish Head", "--floating", "--shutter-angle", "180", "--fps", "25", "--depth", "16",
        "--video-codec", "ffv1", "--no-audio", "--plugin", module };
    std::vector<std::string> submit = { "farm", "submit", "-o", "out.mkv", "--frames", "0-9", "--chunk", "4",
        "--sbatch-arg=--partition=render", "--sbatch-arg", "--time=10", "--retries", "1",
        "--join-sbatch-arg=--cpus-per-task=8", "--max-running", "3", "--join", "Encode" };
    submit.insert(submit.end(), render.begin(), render.end());
    const FarmOptions farm = std::get<FarmOptions>(Parse(submit));
    EXPECT_EQ(farm.action, FarmAction::Submit);
    EXPECT_EQ(farm.chunkFrames, 4);
    EXPECT_EQ(farm.retries, 1);
    EXPECT_EQ(farm.sbatchArguments, (std::vector<std::string> { "--partition=render", "--time=10" }));
    EXPECT_EQ(farm.joinSbatchArguments, std::vector<std::string> { "--cpus-per-task=8" });
    EXPECT_EQ(farm.maxRunning, 3);
    EXPECT_EQ(farm.join, JoinMethod::Encode);
    // Each stored argument must begin with two dashes, so a value given as its own word, such as
    // the 30 of --size, has to be joined to its option.
    for (const std::string& argument : farm.renderArguments) {
        EXPECT_EQ(argument.rfind("--", 0), 0u) << argument;
        // Options the farm keeps for itself, which must not reach the tasks. They are compared as
        // prefixes, so --join also covers --join-sbatch-arg.
        for (const char* own : { "--output", "--frames", "--chunk", "--sbatch-arg", "--retries", "--input",
                 "--join", "--max-running" })
            EXPECT_NE(argument.rfind(own, 0), 0u) << argument;
    }

    FarmJob job = JobOf(0, 9, 4);
    job.program = "ornavel";
    job.outputPath = farm.render.outputPath;
    job.renderArguments = farm.renderArguments;
    const RenderOptions back = WholeRender(job);
    // Submit was given the bare out.mkv and this render the absolute path, so the output paths
    // below match only if the farm made its own absolute.
    std::vector<std::string> direct = { "render", "-o", fs::absolute("out.mkv").string(), "--frames", "0-9" };
    direct.insert(direct.end(), render.begin(), render.end());
    const RenderOptions asked = std::get<RenderOptions>(Parse(direct));

    EXPECT_EQ(back.outputPath, asked.outputPath);
    EXPECT_TRUE(fs::path(back.pluginPath).is_absolute()) << back.pluginPath;
    // Compares the files rather than the spelling, since the module was named relative to the
    // current folder.
    EXPECT_TRUE(fs::equivalent(back.pluginPath, module)) << back.pluginPath;
    EXPECT_EQ(back.firstFrame, asked.firstFrame);
    EXPECT_EQ(back.lastFrame, asked.lastFrame);
    EXPECT_EQ(back.depth, asked.depth);
    EXPECT_EQ(back.settings.fpsNum, asked.settings.fpsNum);
    EXPECT_EQ(back.settings.shutterAngle, asked.settings.shutterAngle);
    EXPECT_EQ(back.encoder.codec, asked.encoder.codec);
    EXPECT_FALSE(back.audio);
    // Both sides are read from the same values, so exact equality is expected. Frame 3.5 lies
    // between the center's two keys, where a lost or altered key would show.
    for (double frame : { 0.0, 3.5, 9.0 }) {
        EXPECT_EQ(back.params.size->At(frame), asked.params.size->At(frame));
        EXPECT_EQ(back.params.rotation->At(frame), asked.params.rotation->At(frame));
        EXPECT_EQ(back.params.center->At(frame).x, asked.params.center->At(frame).x);
        EXPECT_EQ(back.params.center->At(frame).y, asked.params.center->At(frame).y);
        EXPECT_EQ(back.params.mirroring->At(frame), asked.params.mirroring->At(frame));
        EXPECT_EQ(back.params.floating->At(frame), asked.params.floating->At(frame));
    }
}

// Parts copied into one movie are joined on one frame grid: with --join
// copy a variable-rate input is farmed at its average rate, which the job's
// render options name for the chunks and the join alike, and a note says
// what becomes of the sound. The join that encodes writes every frame once
// and keeps each one's own time, as a single render does; a constant-rate
// input is farmed at its own rate. The chunks and the join run here as Slurm
// would run them, and the farm's movie is the single render's, frame by
// frame and time by time.
TEST(FarmJob, AVariableRateMovieIsFarmedWithItsTimesOrAtItsAverageRate)
{
    ScratchFolder folder;
    // sbatch as Slurm answers it: the id of the job it queued.
    std::ofstream(folder / "sbatch") << "#!/bin/sh\necho 42\n";
    // Gives the script its execute bit, without which the shell's search would not run it.
    fs::permissions(folder / "sbatch", fs::perms::owner_all);
    // The folder comes first so that its sbatch is the one found; the rest of PATH stays for
    // ffmpeg.
    const std::string path = "PATH=" + folder.path() + ":" + std::getenv("PATH");
    const auto clip = [&](const std::string& name, const std::string& timing) {
        const ProgramRun made = RunProgram("ffmpeg",
            { "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x36:r=25",
                "-frames:v", "10", "-vf", timing, "-fps_mode", "passthrough", "-c:v", "ffv1",
                folder / name });
        EXPECT_EQ(made.exitStatus, 0) << made.err;
        return folder / name;
    };
    // The first five frames 40 ms apart, the rest 80 ms: 9 steps in 0.56 s.
    const std::string vfr = clip("vfr.mkv", "setpts='if(lt(N,5),N,2*N-4)/(25*TB)'");
    const std::string cfr = clip("cfr.mkv", "null");
    // Each frame's time and checksum, as ffmpeg reads the movie.
    const auto frames = [](const std::string& movie) {
        // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, which
        // would hide the very times compared.
        const ProgramRun run = RunProgram("ffmpeg",
            { "-hide_banner", "-loglevel", "error", "-i", movie, "-map", "0:v", "-fps_mode", "passthrough",
                "-f", "framemd5", "-" });
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run.out;
    };
    struct Case {
        const char* name;
        std::string input;
        const char* join;
        std::vector<std::string> fps; // what job.json holds of --fps, and the single render is given
        bool noted;
    };
    // The average is 9 steps in 0.56 s, or 16.0714 fps, kept to thousandths as 16071/1000. The
    // other two cases must add no --fps at all.
    const Case cases[] = {
        { "vfr-copy", vfr, "copy", { "--fps=16071/1000" }, true },
        { "vfr-encode", vfr, "encode", {}, false },
        { "cfr-copy", cfr, "copy", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = folder / (std::string(c.name) + ".mkv");
        const std::vector<std::string> render
            = { "-i", c.input, "--video-codec", "ffv1", "--plugin", ORNAVEL_MODULE };
        std::vector<std::string> submit
            = { "farm", "submit", "-o", output, "--chunk", "4", "--join", c.join };
        submit.insert(submit.end(), render.begin(), render.end());
        const ProgramRun run = RunOrnavel(submit, { path });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // Compared with the flag rather than just searched for, so a note where none belongs fails
        // as well.
        EXPECT_EQ(
            run.out.find("has a variable frame rate; with --join copy the farm renders it at its average, "
                         "16071/1000 fps")
                != std::string::npos,
            c.noted)
            << run.out;
        const FarmJob job = ReadFarmJob(output + ".farm");
        std::vector<std::string> fps;
        for (const std::string& argument : job.renderArguments)
            if (argument.rfind("--fps", 0) == 0)
                fps.push_back(argument);
        EXPECT_EQ(fps, c.fps);

        // Ten frames by 4 make three chunks, 0-3, 4-7 and 8-9. They run one after another, each
        // told its index through the variable Slurm sets for an array task.
        for (int chunk = 0; chunk < ChunkCount(job); ++chunk) {
            const ProgramRun task = RunOrnavel(
                { "farm", "task", job.workFolder }, { path, "SLURM_ARRAY_TASK_ID=" + std::to_string(chunk) });
            ASSERT_EQ(task.exitStatus, 0) << task.err;
        }
        const ProgramRun join = RunOrnavel({ "farm", "join", job.workFolder }, { path });
        ASSERT_EQ(join.exitStatus, 0) << join.err;
        std::vector<std::string> single = { "render", "-o", folder / (std::string(c.name) + "-single.mkv") };
        single.insert(single.end(), render.begin(), render.end());
        // Gives the single render the farm's average rate in the copy case; at the input's own
        // times the two movies could not match.
        single.insert(single.end(), c.fps.begin(), c.fps.end());
        const ProgramRun one = RunOrnavel(single);
        ASSERT_EQ(one.exitStatus, 0) << one.err;
        // single[2] is the single render's output path, after "render" and "-o". FFV1 is lossless,
        // so the checksums compare the rendered pixels themselves.
        EXPECT_EQ(frames(output), frames(single[2]));
    }
}

} // namespace ornavel::cli::test
