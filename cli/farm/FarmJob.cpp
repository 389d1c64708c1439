/*
 * Turns a farm job into the files of its work folder and back, and answers from those files which
 * chunks are finished. Paths come from small functions that build on one another, so a finished
 * chunk, its partial folder and its markers share one name. Writes go through WriteMarker and
 * reads through ReadMarker; WriteFarmJob and ReadFarmJob add the job's fields and, on reading, the
 * checks that make the chunk arithmetic usable. ChunkFinished trusts no single note: it wants the
 * chunk's done.json and also the files the chunk was to produce.
 */
#include "FarmJob.h"

#include "CliError.h"
#include "PendingFile.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace ornavel::cli {

namespace fs = std::filesystem;

namespace {
    const char* KindName(OutputKind kind)
    {
        switch (kind) {
        case OutputKind::Image:
            return "image";
        case OutputKind::Sequence:
            return "sequence";
        case OutputKind::Movie:
            return "movie";
        }
        // Reached only by a value outside the enum; the switch has no default, so that a compiler
        // can warn when a new kind is not handled.
        return "movie";
    }

    // The inverse of KindName: a kind added there needs its name here too, or a job written with
    // it cannot be read back.
    OutputKind KindFromName(const std::string& name)
    {
        if (name == "image")
            return OutputKind::Image;
        if (name == "sequence")
            return OutputKind::Sequence;
        if (name == "movie")
            return OutputKind::Movie;
        throw InputError("unknown output kind \"" + name + "\"");
    }

    Json SubmissionToJson(const FarmSubmission& submission)
    {
        return Json { { "arrayJob", submission.arrayJob }, { "joinJob", submission.joinJob },
            { "watchJob", submission.watchJob }, { "chunks", submission.chunks },
            { "time", submission.time } };
    }

    // Only watchJob may be absent and then reads as empty, which means no watch job. Any other
    // missing or mistyped key throws, and ReadFarmJob turns that into its own InputError.
    FarmSubmission SubmissionFromJson(const Json& json)
    {
        FarmSubmission submission;
        submission.arrayJob = json.at("arrayJob").get<std::string>();
        submission.joinJob = json.at("joinJob").get<std::string>();
        submission.watchJob = json.value("watchJob", "");
        submission.chunks = json.at("chunks").get<std::vector<int>>();
        submission.time = json.at("time").get<int64_t>();
        return submission;
    }
} // namespace

// Rounds up, so a last, shorter chunk counts as well: frames 0 to 999 in chunks of 240 give (1000
// + 239) / 240 = 5. The 64-bit sum keeps a range that reaches the largest frame number from
// overflowing; chunkFrames must be at least 1.
int ChunkCount(const FarmJob& job)
{
    const int64_t frames = int64_t(job.lastFrame) - job.firstFrame + 1;
    return int((frames + job.chunkFrames - 1) / job.chunkFrames);
}

// Both ends are inclusive, and chunk counts from 0 to ChunkCount - 1. With frames 0 to 999 in
// chunks of 240, chunk 4 starts at 960 and would end at 1199, which the minimum cuts to 999. That
// uncut end can lie beyond int32_t, hence the 64-bit steps before the casts.
FrameSpan ChunkSpan(const FarmJob& job, int chunk)
{
    const int64_t first = int64_t(job.firstFrame) + int64_t(chunk) * job.chunkFrames;
    const int64_t last = std::min<int64_t>(first + job.chunkFrames - 1, job.lastFrame);
    return { int32_t(first), int32_t(last) };
}

std::string WorkFolderFor(const std::string& absoluteOutputPath) { return absoluteOutputPath + ".farm"; }

std::string JobFile(const std::string& workFolder) { return (fs::path(workFolder) / "job.json").string(); }

// Pads to four digits so that folders sort in chunk order; longer numbers stay whole, 3 giving
// "0003" and 12345 giving "12345".
std::string ChunkName(int chunk)
{
    std::string digits = std::to_string(chunk);
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

std::string ChunkFolder(const FarmJob& job, int chunk)
{
    return (fs::path(job.workFolder) / "chunks" / ChunkName(chunk)).string();
}

std::string ChunkPartialFolder(const FarmJob& job, int chunk) { return ChunkFolder(job, chunk) + ".partial"; }

// The marker lies beside the chunk's folder, not in it (chunks/0003.run), so it can exist before
// the folder does and is untouched when the partial folder is renamed.
std::string ChunkMarker(const FarmJob& job, int chunk, const char* kind)
{
    return ChunkFolder(job, chunk) + "." + kind;
}

std::string InputIndexFile(const FarmJob& job) { return (fs::path(job.workFolder) / "input.index").string(); }

// The number is not padded here, unlike in ChunkName: chunk 3 logs to chunk-3.log.
std::string ChunkLog(const FarmJob& job, int chunk)
{
    return (fs::path(job.workFolder) / "logs" / ("chunk-" + std::to_string(chunk) + ".log")).string();
}

std::string JoinMarker(const FarmJob& job, const char* kind)
{
    return (fs::path(job.workFolder) / (std::string("join.") + kind)).string();
}

// The folder is a parameter because the part has the same name in the partial folder and in the
// finished one.
std::string ChunkMovie(const FarmJob& job, const std::string& chunkFolder)
{
    const std::string container
        = job.join == JoinMethod::Copy ? ClassifyOutput(job.outputPath).container : std::string("mkv");
    return (fs::path(chunkFolder) / ("chunk." + container)).string();
}

void WriteMarker(const std::string& path, const Json& content)
{
    PendingFile file(path);
    {
        std::ofstream out(file.temporaryPath(), std::ios::trunc);
        out << content.dump(2) << "\n";
        // Closing before the test flushes the buffer, so a full disk is noticed here and the
        // incomplete file is never committed over the old marker.
        out.close();
        if (!out)
            throw InputError("cannot write \"" + path + "\"");
    }
    file.Commit();
}

// A missing file and one that does not parse look the same to the caller, so a damaged marker
// counts as no marker.
std::optional<Json> ReadMarker(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    try {
        return Json::parse(in);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// Replaces the whole description, submissions included, so the caller must hold the complete job
// and not just the part it changed. The keys are those ReadFarmJob asks for.
void WriteFarmJob(const FarmJob& job)
{
    Json submissions = Json::array();
    for (const FarmSubmission& submission : job.submissions)
        submissions.push_back(SubmissionToJson(submission));
    const Json json { { "format", "ornavel farm job 1" }, { "workFolder", job.workFolder },
        { "program", job.program }, { "input", job.inputPath }, { "output", job.outputPath },
        { "outputKind", KindName(job.outputKind) }, { "renderArguments", job.renderArguments },
        { "threadsGiven", job.threadsGiven }, { "firstFrame", job.firstFrame },
        { "lastFrame", job.lastFrame }, { "chunkFrames", job.chunkFrames }, { "retries", job.retries },
        { "sbatchArguments", job.sbatchArguments }, { "joinSbatchArguments", job.joinSbatchArguments },
        { "maxRunning", job.maxRunning }, { "join", job.join == JoinMethod::Copy ? "copy" : "encode" },
        { "keepChunks", job.keepChunks }, { "submissions", submissions } };
    WriteMarker(JobFile(job.workFolder), json);
}

FarmJob ReadFarmJob(const std::string& workFolder)
{
    const std::string path = JobFile(workFolder);
    std::error_code error;
    // Tested apart from the parsing, so that a wrong folder gets a different message from a
    // job.json that cannot be used.
    if (!fs::is_regular_file(path, error))
        throw InputError(
            "\"" + workFolder + "\" is not the work folder of a farm job (it holds no job.json)");
    const std::optional<Json> json = ReadMarker(path);
    try {
        // The empty InputError is never shown: the catch below replaces it, as it does the
        // exceptions of the JSON library, with one message that names the file.
        if (!json || json->value("format", "") != "ornavel farm job 1")
            throw InputError("");
        FarmJob job;
        job.workFolder = json->at("workFolder").get<std::string>();
        job.program = json->at("program").get<std::string>();
        job.inputPath = json->at("input").get<std::string>();
        job.outputPath = json->at("output").get<std::string>();
        job.outputKind = KindFromName(json->at("outputKind").get<std::string>());
        job.renderArguments = json->at("renderArguments").get<std::vector<std::string>>();
        job.threadsGiven = json->at("threadsGiven").get<bool>();
        job.firstFrame = json->at("firstFrame").get<int32_t>();
        job.lastFrame = json->at("lastFrame").get<int32_t>();
        job.chunkFrames = json->at("chunkFrames").get<int32_t>();
        job.retries = json->at("retries").get<int>();
        job.sbatchArguments = json->at("sbatchArguments").get<std::vector<std::string>>();
        // Jobs written before these were known: no join options, and a join
        // that encodes, as theirs did.
        job.joinSbatchArguments
            = json->value("joinSbatchArguments", Json::array()).get<std::vector<std::string>>();
        job.maxRunning = json->value("maxRunning", 0);
        job.keepChunks = json->value("keepChunks", true);
        const std::string join = json->value("join", "encode");
        if (join != "copy" && join != "encode")
            throw InputError("");
        job.join = join == "copy" ? JoinMethod::Copy : JoinMethod::Encode;
        // The key must be there, but its list may be empty, so code that takes the last submission
        // has to test for that first.
        for (const Json& submission : json->at("submissions"))
            job.submissions.push_back(SubmissionFromJson(submission));
        // Frames from 0, as a render takes them, in chunks that can be
        // counted (a description from elsewhere may claim any numbers).
        if (job.chunkFrames < 1 || job.firstFrame < 0 || job.lastFrame < job.firstFrame
            || (int64_t(job.lastFrame) - job.firstFrame + job.chunkFrames) / job.chunkFrames
                > std::numeric_limits<int>::max())
            throw InputError("");
        // From here on ChunkCount fits its int. The check uses the same rounding up: frames 0 to
        // 2147483647 with one frame a chunk would make 2147483648 chunks, one more than an int
        // holds, and are refused.
        return job;
    } catch (const std::exception&) {
        throw InputError("\"" + path + "\" is not a farm job description this ornavel reads");
    }
}

bool ChunkFinished(const FarmJob& job, int chunk)
{
    // Passed so that the file tests return false instead of throwing; storage that cannot be read
    // then counts as not finished.
    std::error_code error;
    if (!fs::is_regular_file(fs::path(ChunkFolder(job, chunk)) / "done.json", error))
        return false;
    // A movie's chunk keeps its part until the join has used it and
    // removed it.
    if (job.outputKind == OutputKind::Movie)
        return fs::is_regular_file(ChunkMovie(job, ChunkFolder(job, chunk)), error)
            || ReadMarker(JoinMarker(job, "done")).value_or(Json::object()).value("partsRemoved", false);
    const OutputName output = ClassifyOutput(job.outputPath);
    if (output.kind == OutputKind::Image)
        return fs::is_regular_file(output.path, error);
    const FrameSpan span = ChunkSpan(job, chunk);
    // Leaves from inside after the last frame rather than testing in the loop's head: with a last
    // frame of 2147483647, a further increment would overflow.
    for (int32_t frame = span.first;; ++frame) {
        if (!fs::is_regular_file(FramePath(output, frame), error))
            return false;
        if (frame == span.last)
            return true;
    }
}

std::optional<Json> ChunkResult(const FarmJob& job, int chunk)
{
    return ReadMarker((fs::path(ChunkFolder(job, chunk)) / "done.json").string());
}

} // namespace ornavel::cli
