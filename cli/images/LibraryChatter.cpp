#include "LibraryChatter.h"

#include "CliError.h"
#include "PendingFile.h"
#include "TextHelpers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    // The collection under way. Standard error belongs to the whole
    // process, so files read and written on several threads at once share
    // one collection: the first to start makes it, the last to end ends it.
    // The exit and death handlers find it here: plain values that nothing
    // destroys, since those handlers run while the program ends.
    constexpr size_t kPathSize = 4096;
    std::mutex lock;
    int users = 0; // bodies running
    std::atomic<bool> collecting = false;
    std::atomic<int> savedError = -1; // the real standard error while collecting
    std::atomic<int> collected = -1; // the file that collects
    off_t handedOn = 0; // what lies before this was printed or reported
    char collectingPath[kPathSize]; // the file the last body to start handles

    // What was collected from offset on.
    std::string CollectedText(off_t offset)
    {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t got = pread(collected, buffer, sizeof buffer, offset);
            if (got <= 0)
                break;
            text.append(buffer, size_t(got));
            offset += got;
        }
        return text;
    }

    void WriteBytes(int fd, const char* bytes, size_t size)
    {
        for (size_t done = 0; done < size;) {
            const ssize_t put = write(fd, bytes + done, size - done);
            if (put <= 0)
                return;
            done += size_t(put);
        }
    }

    void WriteAll(int fd, const std::string& text) { WriteBytes(fd, text.data(), text.size()); }

    // Standard error back where it was, and what was collected and not yet
    // handed on printed on it unfiltered: for a program that ends now. It
    // allocates nothing, since a library may end the program from inside
    // the allocator.
    void RestoreAndShowAll()
    {
        if (!collecting.exchange(false))
            return;
        dup2(savedError, STDERR_FILENO);
        char buffer[4096];
        for (off_t offset = handedOn;;) {
            const ssize_t got = pread(collected, buffer, sizeof buffer, offset);
            if (got <= 0)
                break;
            WriteBytes(STDERR_FILENO, buffer, size_t(got));
            offset += got;
        }
    }

    void SayWhoEndedTheProgram()
    {
        constexpr const char kSaid[] = "ornavel: the image library ended the program while handling \"";
        WriteBytes(STDERR_FILENO, kSaid, sizeof kSaid - 1);
        WriteBytes(STDERR_FILENO, collectingPath, std::strlen(collectingPath));
        WriteBytes(STDERR_FILENO, "\"\n", 2);
    }

    // A library called exit while reading or writing: nothing of this run
    // may stand as if it had succeeded.
    void OnExit()
    {
        if (!collecting)
            return;
        RestoreAndShowAll();
        RemovePendingFilesNow();
        SayWhoEndedTheProgram();
        _exit(kExitBadInput);
    }

    // What handled SIGABRT before; it still handles every abort that does
    // not come from a library at work, and all of them under a fuzzer.
    struct sigaction previousAbort { };

    // A library called abort while reading or writing (a failed assertion,
    // or the allocator finding its heap broken): as for exit, its words are
    // shown, the pending files removed, and the program ends with status 2.
    // Where the abort was already handled (a fuzzer records its input), that
    // handler takes it next.
    void OnAbort(int)
    {
        if (collecting) {
            RestoreAndShowAll();
            RemovePendingFilesNow();
            SayWhoEndedTheProgram();
            if (!(previousAbort.sa_flags & SA_SIGINFO)
                && (previousAbort.sa_handler == SIG_DFL || previousAbort.sa_handler == SIG_IGN))
                _exit(kExitBadInput);
        }
        // Delivered once this returns, to the handler restored.
        sigaction(SIGABRT, &previousAbort, nullptr);
        raise(SIGABRT);
    }

    // Each sanitizer runtime loaded keeps its own list of what to call
    // before it ends the program after a report: it then gets our handler,
    // which shows the report collected so far.
    using SetCallback = void (*)(void (*)());
    int HandOverToSanitizer(dl_phdr_info* info, size_t, void*)
    {
        if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
            return 0;
        void* library = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            return 0;
        if (auto set = reinterpret_cast<SetCallback>(dlsym(library, "__sanitizer_set_death_callback")))
            set(RestoreAndShowAll);
        dlclose(library);
        return 0;
    }

    void PrepareOnce()
    {
        static const bool prepared = [] {
            std::atexit(OnExit);
            struct sigaction onAbort { };
            onAbort.sa_handler = OnAbort;
            sigemptyset(&onAbort.sa_mask);
            sigaction(SIGABRT, &onAbort, &previousAbort);
            dl_iterate_phdr(HandOverToSanitizer, nullptr);
            // The executable itself, when the runtime is linked into it.
            if (auto set
                = reinterpret_cast<SetCallback>(dlsym(RTLD_DEFAULT, "__sanitizer_set_death_callback")))
                set(RestoreAndShowAll);
            return true;
        }();
        (void)prepared;
    }

    // The collected lines a user must see, chatter removed.
    std::string NotChatter(const std::string& text)
    {
        std::string kept;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!IsLibraryChatter(line))
                kept += line + "\n";
        return kept;
    }

    // Starts collecting, or joins the collection under way; false when
    // there is no place to collect (then everything is shown as it comes).
    bool Join(const std::string& path)
    {
        std::lock_guard guard(lock);
        if (users == 0) {
            std::fflush(stderr);
            const int saved = dup(STDERR_FILENO);
            const int collector = memfd_create("ornavel-library-chatter", MFD_CLOEXEC);
            if (saved < 0 || collector < 0) {
                if (saved >= 0)
                    close(saved);
                if (collector >= 0)
                    close(collector);
                return false;
            }
            savedError = saved;
            collected = collector;
            handedOn = 0;
            dup2(collector, STDERR_FILENO);
            collecting = true;
        }
        ++users;
        std::snprintf(collectingPath, sizeof collectingPath, "%s", path.c_str());
        return true;
    }

    // Leaves the collection, ending it when the last one leaves; returns
    // what was collected since the last hand-over, which is now this
    // caller's to print or report.
    std::string Leave()
    {
        std::lock_guard guard(lock);
        std::fflush(stderr);
        std::string text = collecting ? CollectedText(handedOn) : std::string();
        handedOn += off_t(text.size());
        if (--users == 0) {
            if (collecting.exchange(false))
                dup2(savedError, STDERR_FILENO);
            close(savedError);
            close(collected);
            savedError = collected = -1;
        }
        return text;
    }

    void Print(const std::string& text)
    {
        // Printed on the real standard error even while others collect.
        std::lock_guard guard(lock);
        WriteAll(collecting ? int(savedError) : STDERR_FILENO, text);
    }
} // namespace

bool IsLibraryChatter(const std::string& line)
{
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("warning") != std::string::npos
        || std::all_of(lower.begin(), lower.end(), [](unsigned char c) { return std::isspace(c); });
}

void FilterLibraryChatter(const std::string& path, const std::function<void()>& body)
{
    PrepareOnce();
    if (!Join(path)) {
        body();
        return;
    }
    try {
        body();
    } catch (const InputError& error) {
        // The library's own lines that its reported error does not already
        // hold join the message. With files handled side by side, a line
        // may be another file's: it is still shown, never lost.
        std::string said;
        std::istringstream lines(NotChatter(Leave()));
        const std::string message = error.what();
        for (std::string line; std::getline(lines, line);)
            if (message.find(line) == std::string::npos)
                said += line + "\n";
        if (OneLine(said).empty())
            throw;
        throw InputError(message + " (the library said: " + OneLine(said) + ")");
    } catch (...) {
        Print(NotChatter(Leave()));
        throw;
    }
    Print(NotChatter(Leave()));
}

} // namespace ornavel::cli
