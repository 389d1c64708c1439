// A farm job as it lives on shared storage: the description `farm submit`
// writes into the work folder beside the output, and the marker files the
// tasks leave there. Every node and every later command (status, resume,
// cancel) reads the job from this folder alone.
//
// The work folder holds
//   job.json              this description
//   task.sh               the batch script: it runs its arguments, nothing else
//   logs/                 what each task and join wrote (Slurm's output files)
//   input.index           the movie input's index, made once at submit and
//                         read by every chunk's render (and the join's) while
//                         it matches the input
//   chunks/N/             a finished chunk: done.json, and for a movie its part
//                         (chunk.EXT in the output's codec and container, or
//                         chunk.mkv in FFV1 when the join encodes)
//   chunks/N.partial/     a chunk being rendered, renamed to chunks/N/ when whole
//   chunks/N.run          the running attempt: node, process, attempt, start
//   chunks/N.failed       why the last attempt of a chunk failed
//   chunks/N.retry        a chunk queued again after its task was killed: the
//                         attempt it starts with, of how many, and why
//   join.run join.done join.failed   the same for the join (join.done says
//                         when it removed the chunks' parts)
//   join.claim            made by the one task that joins after the last chunk
#pragma once

#include "OutputName.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ornavel::cli {

using Json = nlohmann::ordered_json;

// One sbatch of a job array (and, for a movie, its join).
struct FarmSubmission {
    std::string arrayJob; // empty when no chunk was left to render
    std::string joinJob; // empty for image and sequence outputs
    std::vector<int> chunks; // the array's task indices, one per chunk
    int64_t time = 0; // seconds since the epoch
    // A sequence's follow-up, which queues again the chunks whose tasks were
    // killed (a movie's join does that first); empty for a movie, or when
    // the job allows no retries.
    std::string watchJob = {};
};

// How a movie's chunks become the output.
enum class JoinMethod {
    Copy, // each chunk is encoded in the final codec; the join copies the parts
    Encode // each chunk is lossless FFV1; the join encodes the whole movie once
};

struct FarmJob {
    std::string workFolder; // absolute
    std::string program; // the ornavel executable the tasks run, absolute
    std::string inputPath; // absolute; empty: the built-in test pattern
    std::string outputPath; // absolute
    OutputKind outputKind = OutputKind::Movie;
    // The render options as given (long names, "--name=value"), without
    // input, output, frames and --quiet, which each task sets itself.
    // firstFrame and lastFrame are the render's, what the input filled in
    // included.
    std::vector<std::string> renderArguments;
    bool threadsGiven = false; // else a task uses the CPUs Slurm gave it
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    int32_t chunkFrames = 1;
    int retries = 2; // further attempts of a chunk after its first fails
    std::vector<std::string> sbatchArguments; // handed to every sbatch as they are
    std::vector<std::string> joinSbatchArguments; // handed to the join's sbatch after those
    int maxRunning = 0; // tasks of the array running at once; 0: as many as Slurm starts
    JoinMethod join = JoinMethod::Copy;
    bool keepChunks = false; // else the join removes the chunks' parts once the output is whole
    std::vector<FarmSubmission> submissions;
};

struct FrameSpan {
    int32_t first;
    int32_t last;
};

int ChunkCount(const FarmJob& job);
FrameSpan ChunkSpan(const FarmJob& job, int chunk);

// "<output>.farm" beside the output, the pattern of a sequence included.
std::string WorkFolderFor(const std::string& absoluteOutputPath);

// Paths inside the work folder.
std::string JobFile(const std::string& workFolder);
std::string ChunkName(int chunk); // "0003"
std::string ChunkFolder(const FarmJob& job, int chunk);
std::string ChunkPartialFolder(const FarmJob& job, int chunk);
std::string ChunkMarker(const FarmJob& job, int chunk, const char* kind); // kind "run", "failed" or "retry"
std::string JoinMarker(const FarmJob& job, const char* kind); // "run", "done" or "failed"
std::string InputIndexFile(const FarmJob& job);
// The chunk's log, Slurm's output file of its task: logs/chunk-N.log.
std::string ChunkLog(const FarmJob& job, int chunk);
// A movie's chunk, without audio: in the output's codec and container when
// the join copies it; in FFV1, lossless RGB with alpha at the render's depth
// (16-bit for 16-bit and float), when the join encodes.
std::string ChunkMovie(const FarmJob& job, const std::string& chunkFolder);

// Writes job.json atomically; InputError when it cannot.
void WriteFarmJob(const FarmJob& job);
// InputError naming the folder when it holds no readable job.
FarmJob ReadFarmJob(const std::string& workFolder);

// A small JSON file written under a temporary name and renamed, so a reader
// never sees half of it. InputError when it cannot be written.
void WriteMarker(const std::string& path, const Json& content);
// The marker's content, or none when it is missing or unreadable.
std::optional<Json> ReadMarker(const std::string& path);

// A chunk is finished when its folder exists (it is renamed into place only
// when whole) and, for a movie, its part is there or the join that used it
// removed it; for a sequence, every frame file of it is there.
bool ChunkFinished(const FarmJob& job, int chunk);
// The finished chunk's done.json, or none.
std::optional<Json> ChunkResult(const FarmJob& job, int chunk);

} // namespace ornavel::cli
