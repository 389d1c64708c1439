// A farm job's description (job.json in its work folder on shared storage,
// which every node and every later command reads) from the fuzz input,
// read as the farm reads it. It gives a job or an InputError, nothing else;
// a job that was read has chunks that cover its frames in order, each
// within them, and names an output the renderer can classify.
#include "CliError.h"
#include "FarmJob.h"
#include "FuzzChecks.h"
#include "OutputName.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A work folder of this process's own, where the fuzz input becomes job.json.
const std::string& WorkFolder()
{
    static const std::string folder = ornavel::fuzz::MakeScratchFolder("ornavel-farm-fuzz");
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ornavel::cli;
    const std::string path = JobFile(WorkFolder());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    FarmJob job;
    try {
        job = ReadFarmJob(WorkFolder());
        (void)ClassifyOutput(job.outputPath);
    } catch (const InputError&) {
        return 0;
    }
    const int chunks = ChunkCount(job);
    if (chunks < 1)
        std::abort();
    // The first chunks, the last ones and the names of each.
    int64_t expected = job.firstFrame;
    for (int chunk = 0; chunk < chunks; chunk = chunk == 2 && chunks > 6 ? chunks - 3 : chunk + 1) {
        const FrameSpan span = ChunkSpan(job, chunk);
        if (chunk < 3 && span.first != expected)
            std::abort();
        if (span.first > span.last || span.first < job.firstFrame || span.last > job.lastFrame)
            std::abort();
        expected = int64_t(span.last) + 1;
        (void)ChunkFolder(job, chunk);
        (void)ChunkMarker(job, chunk, "run");
    }
    if (ChunkSpan(job, chunks - 1).last != job.lastFrame)
        std::abort();
    return 0;
}
