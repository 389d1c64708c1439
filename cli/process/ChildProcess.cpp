/*
 * Starts programs with posix_spawnp, waits for them to end and turns what they printed into text.
 * In RunToEnd two temporary logs become the child's stdout and stderr, WaitWatching polls until
 * the child ends or the logs stop growing, and the logs are then read back. WaitForGroup is the
 * other way to wait, for a child started with ownGroup, and has no stall limit on the child
 * itself. EndWithParentWhenAsked is the child's half of endWithParent: it takes up the variable
 * that SpawnChild put into its environment.
 */
#include "ChildProcess.h"

#include "CliError.h"
#include "TextHelpers.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ornavel::cli {

namespace {
    // Call it once the child has ended, because moving the file offset here moves it for the child
    // too. The limit is checked between blocks of 4096 bytes, so a limit of 4000 can return 4096
    // characters.
    std::string Contents(std::FILE* file, size_t limit)
    {
        std::string text;
        std::fflush(file);
        // The child wrote through a duplicate of this descriptor, which shares its offset, so
        // reading would otherwise start at the end of the output.
        std::rewind(file);
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < limit)
            text.append(buffer, got);
        return text;
    }

    // Asks for the size without touching the shared offset, so it can be used while the child is
    // writing.
    off_t SizeOf(std::FILE* file)
    {
        struct stat status { };
        return fstat(fileno(file), &status) == 0 ? status.st_size : 0;
    }
} // namespace

double StallSeconds()
{
    // Text that cannot be read as a number, zero and negative values all fall through to the
    // default.
    if (const char* text = std::getenv("ORNAVEL_STALL_SECONDS"))
        if (const std::optional<double> seconds = ReadDouble(text); seconds && *seconds > 0.0)
            return *seconds;
    return 120.0;
}

pid_t SpawnChild(const std::vector<std::string>& args, ChildStreams streams, int& error, bool ownGroup,
    bool endWithParent, const std::vector<std::string>& settings)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int targets[3] = { 0, 1, 2 };
    const int sources[3] = { streams.in, streams.out, streams.err };
    // The child carries these actions out in the order they are added. A duplicate does not keep
    // close-on-exec, so logs opened with O_CLOEXEC still reach the child.
    for (int i = 0; i < 3; ++i) {
        if (sources[i] >= 0)
            posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
        else
            posix_spawn_file_actions_addopen(
                &actions, targets[i], "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    if (streams.extra >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.extra, 3);
    // Nothing else: a descriptor another part of the program opened without
    // close-on-exec (the web server library's sockets) stays ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, streams.extra >= 0 ? 4 : 3);
    // The pointers borrow the strings of args, which must not be empty: argv[0] is the program
    // looked up.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // SIGPIPE at its default in the child, whatever the renderer made of it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // An attribute set above has no effect unless its flag is given here.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
        // Group 0 means a new group numbered like the child's own pid, which is what lets
        // WaitForGroup address it as -leader.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    // This process's environment with the settings, and with endWithParent
    // the variable naming this process, in place of any value they had.
    std::vector<std::string> set = settings;
    if (endWithParent)
        set.push_back(std::string(kEndWithParentVariable) + "=" + std::to_string(getpid()));
    // The compared length includes the '=', so a setting "A=1" replaces "A=0" but leaves "AB=2"
    // alone. Each setting must therefore contain an '='.
    const auto replaced = [&set](const char* entry) {
        for (const std::string& setting : set) {
            const size_t name = setting.find('=') + 1;
            if (std::strncmp(entry, setting.c_str(), name) == 0)
                return true;
        }
        return false;
    };
    // Borrows from environ and from set, so both must stay unchanged until the spawn call has
    // returned.
    std::vector<char*> environment;
    if (!set.empty()) {
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (!replaced(*entry))
                environment.push_back(*entry);
        for (const std::string& setting : set)
            environment.push_back(const_cast<char*>(setting.c_str()));
        environment.push_back(nullptr);
    }
    pid_t child = -1;
    // The reason comes back as the return value, not in errno; a program that is not found gives
    // ENOENT here.
    error = posix_spawnp(
        &child, argv[0], &actions, &attributes, argv.data(), set.empty() ? environ : environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

int WaitForGroup(pid_t leader)
{
    // The ended leader stays unreaped while its group is killed, so that its
    // process id cannot have gone to anybody else yet.
    siginfo_t info {};
    while (waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOWAIT) != 0)
        if (errno != EINTR)
            return -1;
    // A negative pid signals the whole group. The leader has already ended, so its recorded status
    // does not change.
    kill(-leader, SIGKILL);
    int status = 0;
    // The leader is reaped before the loop below, since as a zombie it would itself keep the group
    // from becoming empty.
    while (waitpid(leader, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // What is left has another parent now; only its end can be seen here, as
    // the group becoming empty. Asking costs nothing (signal 0), and a zombie
    // nobody reaps still counts, hence the bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (kill(-leader, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status;
}

void EndWithParentWhenAsked()
{
    const char* text = std::getenv(kEndWithParentVariable);
    if (!text)
        return;
    char* end = nullptr;
    const long parent = std::strtol(text, &end, 10);
    // The whole text must be a number above 1, so "", "12x" and "1" are turned down. This is
    // settled before unsetenv, after which text may no longer be valid.
    const bool named = *text != '\0' && *end == '\0' && parent > 1;
    unsetenv(kEndWithParentVariable);
    if (!named)
        return;
    // Requested before the parent is checked: in the other order, a parent ending between the two
    // steps would go unnoticed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the request was made.
    if (getppid() != pid_t(parent))
        kill(getpid(), SIGTERM);
}

std::string SpawnFailure(const std::string& program, int error)
{
    return error == ENOENT ? program + " is not installed, or not on PATH"
                           : std::string(std::strerror(error));
}

std::optional<int> WaitWatching(pid_t child, const std::function<bool()>& progressed)
{
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::duration<double>(StallSeconds());
    auto lastProgress = Clock::now();
    // Doubles from 200 microseconds and reaches the 20 millisecond cap after seven sleeps, about
    // 25 milliseconds in all.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        // Asked before the progress check, so a child that has already ended is not taken for a
        // stalled one. The result is 0 while it still runs.
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0 && errno != EINTR)
            return std::nullopt;
        if (progressed())
            lastProgress = Clock::now();
        else if (Clock::now() - lastProgress > limit) {
            // The kill is followed by a blocking wait, so that no zombie is left behind.
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
        // Quick to notice a child that ends at once, without spinning on
        // one that takes its time.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
}

FinishedRun RunToEnd(const std::vector<std::string>& args)
{
    std::FILE* out = OpenChildLog();
    std::FILE* err = OpenChildLog();
    if (!out || !err) {
        if (out)
            std::fclose(out);
        if (err)
            std::fclose(err);
        throw InputError("cannot start " + args[0] + ": " + std::strerror(errno));
    }
    int error = 0;
    const pid_t child = SpawnChild(args, { -1, fileno(out), fileno(err) }, error);
    std::optional<int> status;
    if (child > 0) {
        // No size is negative, so the first question counts as progress and the stall time starts
        // from there.
        off_t seen = -1;
        status = WaitWatching(child, [&] {
            const off_t now = SizeOf(out) + SizeOf(err);
            const bool moved = now != seen;
            seen = now;
            return moved;
        });
    }
    FinishedRun run;
    if (status) {
        run.status = *status;
        // Keeps the first 1 MiB of stdout, which is 256 full blocks.
        run.out = Contents(out, 1 << 20);
        run.err = DescribeChildEnd(*status, err);
    }
    std::fclose(out);
    std::fclose(err);
    // Tested before status, which is empty in this case too. Both throws come after the logs are
    // closed, as nothing else would close them.
    if (child <= 0)
        throw InputError("cannot start " + args[0] + ": " + SpawnFailure(args[0], error));
    if (!status)
        throw InputError(
            args[0] + " made no progress for " + ShowNumber(StallSeconds()) + " s and was stopped");
    return run;
}

std::FILE* OpenChildLog()
{
    int fd = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string name = std::string(P_tmpdir) + "/ornavel-log-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // The file lives on without a name until its last descriptor is closed.
        unlink(name.c_str());
    }
    std::FILE* log = fdopen(fd, "w+");
    if (log == nullptr) {
        // close may change errno, and the caller reports the reason fdopen failed.
        const int error = errno;
        close(fd);
        errno = error;
    }
    return log;
}

std::string ReadLog(std::FILE* log)
{
    // A child may explain itself over several lines; the renderer says it
    // on one.
    const std::string message = OneLine(Contents(log, 4000));
    return message.empty() ? std::string("it said nothing") : message;
}

std::string DescribeChildEnd(int waitStatus, std::FILE* log)
{
    // The exit code is not put into the text; callers find it in the wait status.
    if (!WIFSIGNALED(waitStatus))
        return ReadLog(log);
    const int signal = WTERMSIG(waitStatus);
    // Null for signals without an abbreviation, such as real-time ones, and then the number stands
    // alone.
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = strsignal(signal);
    std::string end = "it was killed by signal " + std::to_string(signal);
    if (abbreviation != nullptr)
        end += std::string(" (SIG") + abbreviation + (description ? std::string(", ") + description : "") + ")";
    const std::string said = OneLine(Contents(log, 4000));
    return said.empty() ? end : end + "; it said: " + said;
}

} // namespace ornavel::cli
