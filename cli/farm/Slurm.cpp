/*
 * Builds argument vectors for the Slurm programs, runs each to its end and turns the printed text
 * into ids and JobState records. Questions put to squeue and sacct go through Ask and come back as
 * an empty optional when there is no usable answer, so a caller can tell "not known" from "no such
 * jobs". Submitting and cancelling call RunToEnd directly and throw InputError on failure. Both
 * state queries share the same small parsers, and no state is kept between calls.
 */
#include "Slurm.h"

#include "ChildProcess.h"
#include "CliError.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    // WIFEXITED has to come first: the exit code means something only for a process that exited by
    // itself, so one killed by a signal counts as failed.
    bool Succeeded(const FinishedRun& run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

    // A query whose answer can be done without: none when the program
    // cannot be run, hangs or fails.
    std::optional<FinishedRun> Ask(const std::vector<std::string>& args)
    {
        try {
            FinishedRun run = RunToEnd(args);
            if (Succeeded(run))
                return run;
        } catch (const InputError&) {
        }
        return std::nullopt;
    }

    // Splits at the first count - 1 bars and leaves the rest whole: with count 3, "a|b|c|d" gives
    // "a", "b" and "c|d". Empty fields are kept; a line with too few bars gives fewer fields, so
    // callers check the size.
    std::vector<std::string> Fields(const std::string& line, size_t count)
    {
        std::vector<std::string> fields;
        size_t start = 0;
        while (fields.size() + 1 < count) {
            const size_t bar = line.find('|', start);
            if (bar == std::string::npos)
                break;
            fields.push_back(line.substr(start, bar - start));
            start = bar + 1;
        }
        fields.push_back(line.substr(start));
        return fields;
    }

    // Gives -1 for text that is not all digits, such as "[4-7]". The limit of nine digits keeps
    // std::stoi within a 32-bit int, so it cannot throw.
    int TaskIndex(const std::string& text)
    {
        if (text.empty()
            || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return -1;
        return text.size() > 9 ? -1 : std::stoi(text);
    }

    bool IsOurs(const std::string& job, const std::vector<std::string>& jobs)
    {
        return std::find(jobs.begin(), jobs.end(), job) != jobs.end();
    }
} // namespace

std::string Sbatch(const BatchJob& job)
{
    // Submitted from inside a job (a join queueing chunks again), sbatch
    // would hand that job's SLURM_ variables to the new one, which reads
    // some as its own (SLURM_CPUS_PER_TASK where the new job asked for no
    // CPUs per task): they are left out, all but the cluster's SLURM_CONF.
    std::vector<std::string> args;
    if (std::getenv("SLURM_JOB_ID") != nullptr) {
        args.push_back("env");
        // "env -u" removes the variables for the started program only; this process keeps its own
        // environment.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string name(*entry, std::strcspn(*entry, "="));
            if (name.rfind("SLURM_", 0) == 0 && name != "SLURM_CONF")
                args.insert(args.end(), { "-u", name });
        }
    }
    args.insert(args.end(), { "sbatch", "--parsable" });
    // The options must stand before the script, since sbatch hands whatever follows the script
    // name to the script.
    args.insert(args.end(), job.options.begin(), job.options.end());
    args.push_back(job.script);
    args.insert(args.end(), job.scriptArguments.begin(), job.scriptArguments.end());
    const FinishedRun run = RunToEnd(args);
    // --parsable: "id" or "id;cluster".
    std::string id = run.out.substr(0, run.out.find_first_of(";\n"));
    // TaskIndex serves only as a test for digits here. It also rejects the empty id left when
    // sbatch succeeds but prints nothing.
    if (!Succeeded(run) || TaskIndex(id) < 0)
        throw InputError("sbatch refused the job: " + OneLine(run.err + "\n" + run.out));
    return id;
}

std::string ArrayIndexList(const std::vector<int>& chunks)
{
    std::string list;
    // Each round takes one run and jumps past it: for 4, 5, 9 the first writes "4-5" and the
    // second "9". An empty input gives an empty list.
    for (size_t i = 0; i < chunks.size();) {
        size_t end = i;
        while (end + 1 < chunks.size() && chunks[end + 1] == chunks[end] + 1)
            ++end;
        if (!list.empty())
            list += ",";
        list += std::to_string(chunks[i]);
        if (end > i)
            list.append(1, '-').append(std::to_string(chunks[end]));
        i = end + 1;
    }
    return list;
}

std::string SlurmFilePattern(const std::string& path, const std::string& pattern)
{
    std::string escaped;
    // Only the path is escaped, so the pattern keeps its meaning: "a%b" with "%a" becomes
    // "a%%b%a".
    for (char c : path) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped + pattern;
}

std::optional<std::vector<JobState>> QueueStates(const std::vector<std::string>& jobs)
{
    // Every job of ours that squeue knows, one line per array task; asking
    // for the ids themselves fails as soon as one is forgotten.
    const std::optional<FinishedRun> run
        = Ask({ "squeue", "--noheader", "--array", "--me", "--states=all", "--format=%F|%K|%i|%T|%r|%N" });
    if (!run)
        return std::nullopt;
    std::vector<JobState> states;
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);) {
        // The count and the order of the fields follow the --format string above and must change
        // with it.
        const std::vector<std::string> fields = Fields(line, 6);
        if (fields.size() != 6)
            continue;
        JobState state { fields[0], TaskIndex(fields[1]), fields[3], fields[4], fields[5] };
        // A job outside an array reports itself as its own array job.
        if (!IsOurs(state.job, jobs))
            continue;
        states.push_back(state);
    }
    return states;
}

std::optional<std::vector<JobState>> AccountingStates(const std::vector<std::string>& jobs)
{
    if (jobs.empty())
        return std::vector<JobState> {};
    // Without accounting sacct says so.
    const std::optional<FinishedRun> run = Ask({ "sacct", "--noheader", "--parsable2", "--allocations",
        "--jobs=" + JoinedList(jobs, ","), "--format=JobID,State,NodeList" });
    if (!run || run->err.find("disabled") != std::string::npos)
        return std::nullopt;
    std::vector<JobState> states;
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = Fields(line, 3);
        if (fields.size() != 3)
            continue;
        const std::string& id = fields[0];
        // "12_3" gives job "12" and task 3. Without an underscore, npos makes substr take the
        // whole id, and the task is -1.
        const size_t underscore = id.find('_');
        JobState state;
        state.job = id.substr(0, underscore);
        state.task = underscore == std::string::npos ? -1 : TaskIndex(id.substr(underscore + 1));
        // "CANCELLED by 0" names who cancelled.
        state.state = fields[1].substr(0, fields[1].find(' '));
        state.nodes = fields[2];
        if (IsOurs(state.job, jobs))
            states.push_back(state);
    }
    return states;
}

std::optional<std::string> JobFolder(const std::string& job)
{
    const std::optional<FinishedRun> run
        = Ask({ "squeue", "--noheader", "--states=all", "--jobs=" + job, "--format=%Z" });
    if (!run)
        return std::nullopt;
    // Only the first line is read, as an array can print several.
    const std::string folder = run->out.substr(0, run->out.find('\n'));
    if (folder.empty())
        return std::nullopt;
    return folder;
}

void Scancel(const std::vector<std::string>& jobs)
{
    if (jobs.empty())
        return;
    std::vector<std::string> args = { "scancel" };
    args.insert(args.end(), jobs.begin(), jobs.end());
    const FinishedRun run = RunToEnd(args);
    if (!Succeeded(run))
        throw InputError("scancel failed: " + run.err);
}

// Names must match exactly, so trailing words have to be cut off beforehand, as AccountingStates
// does. A state not listed, even an empty one, counts as ended.
bool StateIsActive(const std::string& state)
{
    static const char* const active[] = { "PENDING", "RUNNING", "CONFIGURING", "COMPLETING", "REQUEUED",
        "RESIZING", "SUSPENDED", "STOPPED", "REQUEUE_HOLD", "REQUEUE_FED", "SIGNALING", "STAGE_OUT" };
    return std::any_of(std::begin(active), std::end(active), [&](const char* name) { return state == name; });
}

} // namespace ornavel::cli
