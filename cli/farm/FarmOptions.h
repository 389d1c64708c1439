// Everything `ornavel farm ...` was asked to do, read and checked.
#pragma once

#include "FarmJob.h"
#include "RenderOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ornavel::cli {

enum class FarmAction {
    Submit,
    Status,
    Resume,
    Cancel,
    Clean,
    Task, // run by Slurm: one chunk of the job in the given work folder
    Join, // run by Slurm: the chunks into the final movie
    Watch // run by Slurm after a sequence's array: its killed tasks' chunks queued again
};

struct FarmOptions {
    FarmAction action = FarmAction::Status;

    // submit: the render, checked as `ornavel render` checks it, and the
    // options as given, to hand to each task's render.
    RenderOptions render;
    std::vector<std::string> renderArguments;
    bool threadsGiven = false;
    int32_t chunkFrames = 240;
    int retries = 2;
    std::vector<std::string> sbatchArguments;
    std::vector<std::string> joinSbatchArguments;
    int maxRunning = 0;
    std::string joinName = "copy"; // as given: "copy" or "encode"
    JoinMethod join = JoinMethod::Copy;
    bool keepChunks = false;
    // clean: the work folder of a job that is not complete too.
    bool force = false;

    // status: as JSON; following the job until it has ended.
    bool json = false;
    bool wait = false;
    // resume: a new time limit, and the retries (sbatchArguments take
    // resume's --sbatch-arg too).
    std::string resumeTime;
    std::optional<int> resumeRetries;

    // status, resume, cancel: the work folder, the output name or a Slurm job
    // id of the job; task, join and watch: the work folder.
    std::string job;
};

} // namespace ornavel::cli
