#include "FarmCommands.h"

#include "CliError.h"
#include "FarmJob.h"
#include "FarmStatus.h"
#include "FarmSubmit.h"
#include "FarmTask.h"
#include "InputKind.h"
#include "ModuleLoading.h"
#include "MovieIndex.h"
#include "RenderJob.h"
#include "Slurm.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>

namespace ornavel::cli {

namespace fs = std::filesystem;

namespace {
    // The batch script: it runs its arguments as they are. Nothing of the
    // job is written into it, so no file name can become shell code.
    constexpr const char* kTaskScript
        = "#!/bin/sh\n"
          "# ornavel farm: runs the command sbatch was given after this script.\n"
          "exec \"$@\"\n";

    std::string ProgramPath()
    {
        std::error_code error;
        const fs::path self = fs::read_symlink("/proc/self/exe", error);
        if (error)
            throw InputError("cannot find the ornavel executable: " + error.message());
        return self.string();
    }

    std::string ChunkList(const std::vector<int>& chunks)
    {
        std::vector<std::string> names;
        for (int chunk : chunks)
            names.push_back(ChunkName(chunk));
        return JoinedList(names, ", ");
    }

    bool AllDigits(const std::string& text)
    {
        return !text.empty()
            && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    bool HoldsJob(const std::string& folder)
    {
        std::error_code error;
        return fs::is_regular_file(JobFile(folder), error);
    }

    // The work folder of JOB: the folder itself, the output's name, or a job
    // id that squeue still knows.
    std::string FindWorkFolder(const std::string& job)
    {
        if (HoldsJob(job))
            return fs::absolute(job).lexically_normal().string();
        const std::string besideOutput = WorkFolderFor(fs::absolute(job).lexically_normal().string());
        if (HoldsJob(besideOutput))
            return besideOutput;
        if (AllDigits(job)) {
            // Every job of a farm job runs in its work folder.
            if (const std::optional<std::string> folder = JobFolder(job); folder && HoldsJob(*folder))
                return *folder;
            throw InputError("Slurm knows no farm job " + job
                + " (any more): name its work folder (the output's name with .farm) instead");
        }
        throw InputError("\"" + job + "\" is neither the work folder nor the output of a farm job");
    }

    void Submit(const FarmOptions& options, std::ostream& out)
    {
        RenderOptions render = options.render;
        FarmJob job;
        job.outputPath = render.outputPath;
        job.outputKind = ClassifyOutput(render.outputPath).kind;
        job.workFolder = WorkFolderFor(job.outputPath);
        job.join = options.join;
        // Slurm reads a backslash in a file name of its options as an
        // escape, so the task's log could not be opened and every task would
        // fail at its launch with no word of why.
        if (job.workFolder.find('\\') != std::string::npos)
            throw InputError("cannot farm \"" + job.outputPath
                + "\": Slurm takes a backslash in a file name as an escape; name the output without one");
        if (job.outputKind == OutputKind::Movie && job.join == JoinMethod::Copy
            && job.workFolder.find_first_of("\r\n") != std::string::npos)
            throw InputError("cannot farm \"" + job.outputPath
                + "\" with --join copy: the list of its parts cannot name a file with a line break; name the "
                  "output without one, or use --join encode");
        if (HoldsJob(job.workFolder))
            throw InputError("a farm job already lives in \"" + job.workFolder
                + "\": see to it with ornavel farm status, resume or cancel, or remove the folder to start "
                  "anew");
        std::error_code error;
        const bool folderIsNew = !fs::exists(job.workFolder, error);
        if (!fs::is_directory(fs::path(job.outputPath).parent_path(), error))
            throw InputError("cannot write \"" + job.outputPath + "\": its folder does not exist");
        for (const char* sub : { "logs", "chunks" })
            fs::create_directories(fs::path(job.workFolder) / sub, error);
        if (error)
            throw InputError("cannot make the work folder \"" + job.workFolder + "\": " + error.message());
        // Nothing was queued: no job lives in the folder, and a submit once
        // the options are mended must not find one.
        const auto forget = [&] {
            if (folderIsNew)
                fs::remove_all(job.workFolder, error);
        };

        // A movie input is indexed once here rather than by every chunk
        // (a transport stream with breaks costs a whole decode each time),
        // and the checks below read that index too. Where it is no movie (an
        // image the name did not tell), or cannot be indexed now, each
        // render indexes it as it always does, and says what is wrong.
        if (const InputKind kind = ClassifyInput(render.inputPath);
            kind == InputKind::Movie || kind == InputKind::MovieOrStill) {
            try {
                SaveMovieIndex(render.inputPath, InputIndexFile(job));
                render.inputIndex = InputIndexFile(job);
            } catch (const InputError&) {
            }
        }
        // Checked as render checks it; the frames are the render's own,
        // the input's whole length where none were given.
        const PreparedRender prepared = [&] {
            try {
                return PrepareRender(render, LoadModule(render.pluginPath));
            } catch (...) {
                forget();
                throw;
            }
        }();

        job.program = ProgramPath();
        job.inputPath = render.inputPath;
        job.renderArguments = options.renderArguments;
        // Parts copied into one movie are joined on one frame grid, so with
        // --join copy a variable-rate input is farmed at its average rate,
        // chunks and join alike; the join that encodes writes the frames
        // once and keeps each one's own time, as a single render does.
        const SourceInfo& input = prepared.source->Info();
        if (job.outputKind == OutputKind::Movie && job.join == JoinMethod::Copy && input.variableRate
            && !render.fpsGiven) {
            const std::string average = std::to_string(input.rateNum) + "/" + std::to_string(input.rateDen);
            job.renderArguments.push_back("--fps=" + average);
            if (!render.quiet)
                out << "note: \"" << input.path << "\" has a variable frame rate; with --join copy the farm "
                    << "renders it at its average, " << average
                    << " fps, so the sound drifts from the pictures "
                    << "by as much as the input's pace varies (--join encode keeps each frame's own time)\n";
        }
        job.threadsGiven = options.threadsGiven;
        job.firstFrame = prepared.options.firstFrame;
        job.lastFrame = prepared.options.lastFrame;
        job.chunkFrames = options.chunkFrames;
        job.retries = options.retries;
        job.sbatchArguments = options.sbatchArguments;
        job.joinSbatchArguments = options.joinSbatchArguments;
        job.maxRunning = options.maxRunning;
        job.keepChunks = options.keepChunks;
        {
            std::ofstream script(TaskScript(job), std::ios::trunc);
            script << kTaskScript;
            if (!script)
                throw InputError("cannot write \"" + TaskScript(job) + "\"");
        }
        fs::permissions(TaskScript(job),
            fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
            error);
        WriteFarmJob(job);

        std::vector<int> chunks(size_t(ChunkCount(job)));
        for (int chunk = 0; chunk < ChunkCount(job); ++chunk)
            chunks[size_t(chunk)] = chunk;
        try {
            job.submissions.push_back(SubmitChunks(job, chunks));
        } catch (const InputError&) {
            forget();
            throw;
        }
        WriteFarmJob(job);
        const FarmSubmission& submission = job.submissions.back();
        out << "submitted " << Counted(int64_t(chunks.size()), "chunk") << " of up to "
            << Counted(job.chunkFrames, "frame") << " as job array " << submission.arrayJob;
        if (!submission.joinJob.empty())
            out << ", and join " << submission.joinJob;
        if (!submission.watchJob.empty())
            out << ", and watch job " << submission.watchJob;
        out << "\nwork folder: " << job.workFolder << "\n";
        out << "see it with: ornavel farm status " << ShellQuoted(job.workFolder) << "\n";
    }

    // An sbatch option's name, "--time" of "--time=1:00:00"; its short
    // form "-t" when given so.
    std::string OptionName(const std::string& argument) { return argument.substr(0, argument.find('=')); }

    void Resume(FarmJob job, const FarmOptions& options, std::ostream& out)
    {
        // What resume was given replaces what the job had: a --time of its
        // own, a further --sbatch-arg of the same name, the retries.
        std::vector<std::string> given = options.sbatchArguments;
        if (!options.resumeTime.empty())
            given.push_back("--time=" + options.resumeTime);
        for (const std::string& argument : given) {
            const std::string name = OptionName(argument);
            std::erase_if(job.sbatchArguments, [&](const std::string& old) {
                return OptionName(old) == name
                    || (name == "--time" && (old == "-t" || old.rfind("-t", 0) == 0));
            });
            job.sbatchArguments.push_back(argument);
        }
        if (options.resumeRetries)
            job.retries = *options.resumeRetries;
        const SlurmView slurm = AskSlurm(job);
        if (!slurm.queue)
            throw InputError("squeue cannot be asked, so what still runs is unknown; nothing was queued");
        if (const std::vector<std::string> active = ActiveJobs(slurm); !active.empty()) {
            throw InputError("jobs " + JoinedList(active, ", ")
                + " of this farm job are still queued or running: wait for them, or "
                  "ornavel farm cancel it first");
        }
        // A chunk whose part the last join could not read is rendered again.
        std::error_code error;
        for (int chunk : UnreadableChunks(job))
            if (chunk >= 0 && chunk < ChunkCount(job))
                fs::remove_all(ChunkFolder(job, chunk), error);
        const bool joined = job.outputKind != OutputKind::Movie
            || (fs::is_regular_file(JoinMarker(job, "done"), error)
                && fs::is_regular_file(job.outputPath, error));
        // A join that was done once but whose output has gone since is
        // done no longer; chunks whose parts it removed render again.
        if (!joined)
            fs::remove(JoinMarker(job, "done"), error);
        std::vector<int> missing;
        for (int chunk = 0; chunk < ChunkCount(job); ++chunk)
            if (!ChunkFinished(job, chunk))
                missing.push_back(chunk);
        if (missing.empty() && joined) {
            out << "nothing to resume: every chunk is finished and \"" << job.outputPath
                << "\" is complete\n";
            return;
        }
        // Each chunk gets the job's attempts anew.
        for (int chunk : missing)
            for (const char* marker : { "failed", "run", "retry" })
                fs::remove(ChunkMarker(job, chunk, marker), error);
        fs::remove(JoinMarker(job, "failed"), error);
        fs::remove(JoinMarker(job, "claim"), error);
        job.submissions.push_back(SubmitChunks(job, missing));
        WriteFarmJob(job);
        const FarmSubmission& submission = job.submissions.back();
        if (missing.empty())
            out << "every chunk is finished; ";
        else
            out << "resubmitted " << missing.size() << " of " << ChunkCount(job) << " chunks ("
                << ChunkList(missing) << ") as job array " << submission.arrayJob << "; "
                << ChunkCount(job) - int(missing.size()) << " finished ones are kept";
        if (!submission.joinJob.empty())
            out << (missing.empty() ? "" : "; ") << "join " << submission.joinJob;
        if (!submission.watchJob.empty())
            out << "; watch job " << submission.watchJob;
        out << "\n";
    }

    void Clean(const FarmJob& job, bool force, std::ostream& out)
    {
        const SlurmView slurm = AskSlurm(job);
        if (!slurm.queue)
            throw InputError("squeue cannot be asked, so what still runs is unknown; nothing was removed");
        if (const std::vector<std::string> active = ActiveJobs(slurm); !active.empty())
            throw InputError("jobs " + JoinedList(active, ", ")
                + " of this farm job are still queued or running: wait for them, or ornavel farm cancel it "
                  "first");
        if (!force && !ReportJob(job, slurm).complete)
            throw InputError("\"" + job.outputPath
                + "\" is not complete: its finished chunks would be lost (ornavel farm resume renders the "
                  "rest; "
                  "--force removes the work folder anyway)");
        std::error_code error;
        fs::remove_all(job.workFolder, error);
        if (error)
            throw InputError("cannot remove \"" + job.workFolder + "\": " + error.message());
        out << "removed " << job.workFolder << "\n";
    }

    void Cancel(const FarmJob& job, std::ostream& out)
    {
        const SlurmView slurm = AskSlurm(job);
        // Without squeue's word every job of ours is cancelled; scancel
        // passes over the ones that have ended.
        const std::vector<std::string> ids = slurm.queue ? ActiveJobs(slurm) : JobIds(job);
        if (ids.empty()) {
            out << "nothing to cancel: no task or join of this job is queued or running\n";
            return;
        }
        Scancel(ids);
        out << "cancelled jobs " << JoinedList(ids, ", ")
            << "; finished chunks are kept for ornavel farm resume\n";
    }
} // namespace

int RunFarm(const FarmOptions& options, std::ostream& out)
{
    switch (options.action) {
    case FarmAction::Submit:
        Submit(options, out);
        break;
    case FarmAction::Status:
        return ShowStatus(ReadFarmJob(FindWorkFolder(options.job)), { options.json, options.wait, 2.0 }, out);
    case FarmAction::Resume:
        Resume(ReadFarmJob(FindWorkFolder(options.job)), options, out);
        break;
    case FarmAction::Cancel:
        Cancel(ReadFarmJob(FindWorkFolder(options.job)), out);
        break;
    case FarmAction::Clean:
        Clean(ReadFarmJob(FindWorkFolder(options.job)), options.force, out);
        break;
    case FarmAction::Task:
        RunFarmTask(options.job, out);
        break;
    case FarmAction::Join:
        RunFarmJoin(options.job, out);
        break;
    case FarmAction::Watch:
        RunFarmWatch(options.job, out);
        break;
    }
    return kExitSuccess;
}

} // namespace ornavel::cli
