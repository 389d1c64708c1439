#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ornavel::cli {

namespace {
    std::string ReadAll(std::FILE* file)
    {
        std::string text;
        std::fflush(file);
        std::rewind(file);
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        return text;
    }
} // namespace

pid_t StartProcess(const std::vector<std::string>& args, std::string* reason, int outputFd, int errorFd)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    if (errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    // The renderer keeps its interrupt signals blocked for the thread that
    // takes them; a child starts with them unblocked, so it can be stopped.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (reason)
            *reason = spawned == ENOENT ? "it is not installed, or not on PATH" : std::strerror(spawned);
        return -1;
    }
    return child;
}

void WaitProcess(pid_t child, ProcessResult& result)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            result.exitCode = -1;
            return;
        }
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitCode = -1;
        result.signal = WTERMSIG(status);
    }
}

ProcessResult RunProcess(const std::vector<std::string>& args)
{
    ProcessResult result;
    // Files, not pipes: a program that writes much to both cannot block.
    std::FILE* output = std::tmpfile();
    std::FILE* error = std::tmpfile();
    if (!output || !error) {
        result.error = std::strerror(errno);
    } else {
        const pid_t child = StartProcess(args, &result.error, fileno(output), fileno(error));
        if (child > 0) {
            result.started = true;
            WaitProcess(child, result);
            result.output = ReadAll(output);
            result.error = ReadAll(error);
        }
    }
    if (output)
        std::fclose(output);
    if (error)
        std::fclose(error);
    return result;
}

std::string DescribeEnd(const ProcessResult& result)
{
    if (result.signal != 0) {
        const char* name = strsignal(result.signal);
        return "was ended by signal " + std::to_string(result.signal)
            + (name ? std::string(" (") + name + ")" : "");
    }
    return "exited with status " + std::to_string(result.exitCode);
}

} // namespace ornavel::cli
