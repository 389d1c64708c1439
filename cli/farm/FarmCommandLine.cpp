/*
 * Declares the farm's subcommands on a CLI11 program and, once parsing is over, turns the one that
 * ran into a FarmOptions. DeclareFarmCommands binds the options to fields of the FarmOptions it is
 * given, so that object must outlive the parse, and returns the subcommand pointers
 * ReadFarmCommand later queries. Between the two calls the caller adds the render options to
 * submit and parses. For submit, ReadFarmCommand also rebuilds the render options as text for the
 * chunk tasks and makes paths absolute, since tasks don't run in the folder submit was called
 * from.
 */
#include "FarmCommandLine.h"

#include "CliError.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace ornavel::cli {

namespace {
    // Render options a task sets for itself: its own frames, output and input
    // (made absolute), and no progress bar; and the farm's own.
    const std::set<std::string> kNotForTasks
        = { "help", "input", "output", "frame", "frames", "quiet", "chunk", "retries", "sbatch-arg",
              "join-sbatch-arg", "max-running", "join", "keep-chunks", "input-index" };

    // Works on the text alone, from the current folder: in /work, "shots/../in.mov" becomes
    // "/work/in.mov". The file need not exist, and symbolic links are not followed.
    std::string Absolute(const std::string& path)
    {
        return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
    }

    // The render options given to submit, each as "--name=value" with its
    // long name, so that no value can be read as an option of its own.
    std::vector<std::string> GivenRenderArguments(const CLI::App& submit)
    {
        std::vector<std::string> arguments;
        for (const CLI::Option* option : submit.get_options()) {
            // Options left at their defaults are not passed on, and one without a long name could
            // not be written as "--name=value".
            if (option->count() == 0 || option->get_lnames().empty())
                continue;
            // Only the first long name is looked up in kNotForTasks, so an option with several
            // must be listed there under its first.
            const std::string& name = option->get_lnames().front();
            if (kNotForTasks.count(name) > 0)
                continue;
            // A maximum type size of 0 marks a flag, which takes no value; however often it was
            // given, it is passed once.
            if (option->get_type_size_max() == 0) {
                arguments.push_back("--" + name);
                continue;
            }
            // An option with several values gives one argument for each. The paths of plugin and
            // settings are made absolute here because this reads the text as typed, not the fields
            // of options.render.
            for (const std::string& value : option->results())
                arguments.push_back(
                    "--" + name + "=" + (name == "plugin" || name == "settings" ? Absolute(value) : value));
        }
        return arguments;
    }

    // Every command made here writes to the same options.job, which works because only one farm
    // command can be given per run.
    CLI::App* AddJobCommand(CLI::App& farm, const char* name, const char* help, FarmOptions& options)
    {
        CLI::App* command = farm.add_subcommand(name, help);
        command
            ->add_option("job", options.job,
                "The job: its work folder (OUTPUT.farm), its output name, or a Slurm job id of it")
            ->required();
        return command;
    }
} // namespace

FarmCommands DeclareFarmCommands(CLI::App& program, FarmOptions& options)
{
    FarmCommands commands;
    commands.farm = program.add_subcommand("farm", "Split a render into chunks on a Slurm cluster");
    // Exactly one farm command must be given; the last branch of ReadFarmCommand relies on it.
    commands.farm->require_subcommand(1);
    commands.submit = commands.farm->add_subcommand("submit",
        "Check a render as `render` does, split its frames into chunks and queue them as a job array");
    // default_str only sets the text shown in the help. The value used when the option is absent
    // is the one options.chunkFrames already holds, so the two must be kept in step; the same goes
    // for the other defaults below.
    commands.submit->add_option("--chunk", options.chunkFrames, "Frames per chunk (one array task each)")
        ->type_name("N")
        ->default_str("240")
        ->check(CLI::Range(1, 1 << 30));
    commands.submit
        ->add_option("--retries", options.retries, "Further attempts of a chunk whose render fails")
        ->type_name("N")
        ->default_str("2")
        ->check(CLI::Range(0, 20));
    // Each occurrence takes a single value; without allow_extra_args(false) the list would also
    // swallow the plain arguments after it.
    commands.submit
        ->add_option("--sbatch-arg", options.sbatchArguments,
            "An option for every sbatch, as one argument (e.g. --sbatch-arg=--partition=render); repeatable")
        ->type_name("ARG")
        ->allow_extra_args(false);
    commands.submit
        ->add_option("--join-sbatch-arg", options.joinSbatchArguments,
            "An option for the join's sbatch alone, after those of --sbatch-arg (e.g. "
            "--join-sbatch-arg=--cpus-per-task=16); repeatable")
        ->type_name("ARG")
        ->allow_extra_args(false);
    commands.submit
        ->add_option("--max-running", options.maxRunning,
            "Chunks rendering at once at most (Slurm's --array=...%N); 0: as many as Slurm starts")
        ->type_name("N")
        ->default_str("0")
        ->check(CLI::Range(0, 1 << 20));
    // The check accepts any letter case but leaves the text as typed, so ReadFarmCommand
    // lower-cases it before comparing.
    commands.submit
        ->add_option("--join", options.joinName,
            "How a movie's chunks are joined: copy (each chunk encodes its part in the final codec, the "
            "join copies them; long-GOP codecs get a keyframe at each chunk's start) or encode (lossless "
            "chunks, one encode of the whole movie)")
        ->type_name("copy|encode")
        ->default_str("copy")
        ->check(CLI::IsMember({ "copy", "encode" }, CLI::ignore_case));

    commands.status = AddJobCommand(*commands.farm, "status",
        "Chunks done, running and failed, frames per second, time left; exit status 4 when a part failed",
        options);
    commands.status->add_flag("--json", options.json, "As JSON")->default_str("off");
    commands.status
        ->add_flag("--wait", options.wait,
            "Follow the job with a progress bar until nothing of it is queued or running, then report")
        ->default_str("off");
    commands.resume = AddJobCommand(
        *commands.farm, "resume", "Queue again only what is missing, keeping every finished chunk", options);
    commands.resume
        ->add_option("--time", options.resumeTime,
            "A new time limit for the tasks and the join (sbatch --time), e.g. for chunks that ran out of "
            "time")
        ->type_name("TIME");
    commands.resume
        ->add_option("--sbatch-arg", options.sbatchArguments,
            "An option for every sbatch from now on, replacing the job's own of the same name; repeatable")
        ->type_name("ARG")
        ->allow_extra_args(false);
    // No default is shown because absence has its own meaning: Resume then keeps the job's
    // retries, while an explicit 0 replaces them.
    commands.resume->add_option("--retries", options.resumeRetries, "Further attempts of a chunk from now on")
        ->type_name("N")
        ->check(CLI::Range(0, 20));
    commands.submit->add_flag("--keep-chunks", options.keepChunks,
        "Keep each chunk's part of a movie after the join (else removed once the output is whole)");
    commands.cancel = AddJobCommand(*commands.farm, "cancel", "Cancel the job's tasks and its join", options);
    commands.clean = AddJobCommand(*commands.farm, "clean",
        "Remove the work folder of a job that is complete and no longer queued or running", options);
    commands.clean->add_flag("--force", options.force,
        "Remove it even when the job is not complete (its finished chunks are lost)");

    // What the batch script runs on a node; not for people.
    commands.task = commands.farm->add_subcommand("task", "")->group("");
    // RunFarm hands this folder straight to the task, without the search by output name or job id
    // that status and resume get; join and watch do the same.
    commands.task->add_option("folder", options.job)->required();
    commands.join = commands.farm->add_subcommand("join", "")->group("");
    commands.join->add_option("folder", options.job)->required();
    commands.watch = commands.farm->add_subcommand("watch", "")->group("");
    commands.watch->add_option("folder", options.job)->required();
    return commands;
}

// Call it only after a parse in which farm was given: with no farm command parsed it would fall
// through to Join.
void ReadFarmCommand(const FarmCommands& commands, FarmOptions& options)
{
    if (commands.submit->parsed()) {
        options.action = FarmAction::Submit;
        std::string join = options.joinName;
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which a plain char may hold.
        std::transform(
            join.begin(), join.end(), join.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        options.join = join == "encode" ? JoinMethod::Encode : JoinMethod::Copy;
        options.renderArguments = GivenRenderArguments(*commands.submit);
        // CLI11 throws when asked to count an option it doesn't know, so the caller must have
        // declared --threads on submit.
        options.threadsGiven = commands.submit->count("--threads") > 0;
        // Every chunk reads its own part of the input and writes its own
        // part of the output on shared storage.
        if (options.render.inputPath == "-")
            throw InputError(
                "-i -: the farm's chunks each seek in the input, and a movie on standard input is "
                "read once, in order, by one process; name the movie's file");
        // Both tests for "-" must precede Absolute, which would turn it into an ordinary file name
        // such as "/work/-".
        if (options.render.outputPath == "-")
            throw InputError("-o -: the farm joins its chunks into a file; name the movie's file");
        if (!options.render.inputPath.empty())
            options.render.inputPath = Absolute(options.render.inputPath);
        // Submit takes the work folder and the output's parent folder from this path; a bare
        // "out.mov" would have an empty parent.
        options.render.outputPath = Absolute(options.render.outputPath);
        // An empty path stays empty, so that LoadModule can still tell that no plugin was named.
        if (!options.render.pluginPath.empty())
            options.render.pluginPath = Absolute(options.render.pluginPath);
    } else if (commands.status->parsed()) {
        options.action = FarmAction::Status;
    } else if (commands.resume->parsed()) {
        options.action = FarmAction::Resume;
    } else if (commands.cancel->parsed()) {
        options.action = FarmAction::Cancel;
    } else if (commands.clean->parsed()) {
        options.action = FarmAction::Clean;
    } else if (commands.task->parsed()) {
        options.action = FarmAction::Task;
    } else if (commands.watch->parsed()) {
        options.action = FarmAction::Watch;
    } else {
        // Join is reached by elimination, so a new farm command needs its own branch above.
        options.action = FarmAction::Join;
    }
}

} // namespace ornavel::cli
