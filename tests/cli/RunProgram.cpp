/*
 * Starts programs with posix_spawn, without a shell, for the tests. One path waits for the child
 * and returns its output, exit status and peak memory; the other returns a process id at once,
 * which the caller later passes to the waiting function. Scratch folders give each test a place of
 * its own for files.
 */
#include "RunProgram.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ornavel::cli::test {

namespace {
    std::string ReadAll(std::FILE* file)
    {
        // The child wrote through a duplicate of this descriptor and so moved the shared file
        // offset to the end; without the rewind nothing would be read.
        std::string text;
        std::rewind(file);
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        return text;
    }
} // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::string>& environment)
{
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // The name keeps its '=', so a given "PATH=x" replaces PATH but not a variable such as
        // PATH_EXTRA.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        const bool replaced = std::any_of(environment.begin(), environment.end(),
            [&](const std::string& given) { return given.compare(0, name.size(), name) == 0; });
        if (!replaced)
            variables.push_back(variable);
    }
    // These pointers lead into the strings of variables, which must not grow or change from here
    // until the child is spawned.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // Files rather than pipes: the child can print any amount while the parent only waits, with no
    // full pipe to block it.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err)
        throw std::runtime_error("no temporary files");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    // When the spawn fails, exitStatus keeps its -1 and both texts come back empty.
    if (spawned == 0) {
        int status = 0;
        // wait4 gives the usage of this child; getrusage for children would give the largest of
        // all those waited for so far.
        rusage usage {};
        wait4(child, &status, 0, &usage);
        // A child ended by a signal gives -1 here, where WaitForProgram gives 128 plus the signal.
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKibibytes = usage.ru_maxrss;
    }
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

int CountLines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

ProgramRun RunOrnavel(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    return RunProgram(ORNAVEL_EXECUTABLE, args, environment);
}

int StartOrnavel(const std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    const std::string program = ORNAVEL_EXECUTABLE;
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // No search of PATH here, unlike RunProgram: the executable's path is used as it stands.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start ornavel");
    return child;
}

int WaitForProgram(int processId)
{
    int status = 0;
    waitpid(processId, &status, 0);
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the six X's in place, so pattern holds the real folder's path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "ornavel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code remove_all reports failure without throwing a filesystem error, which
    // must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Names() const
{
    std::vector<std::string> names;
    // Not recursive, but hidden names are included, so tests also see leftover temporary files.
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ornavel::cli::test
