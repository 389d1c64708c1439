#include "LibraryChatter.h"

#include "CliError.h"
#include "OneLine.h"
#include "PendingFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    // The collection under way, where the exit and death handlers find it:
    // plain values that nothing destroys, since those handlers run while
    // the program ends.
    constexpr size_t kPathSize = 4096;
    bool collecting = false;
    int savedError = -1; // the real standard error while collecting
    int collected = -1; // the file that collects
    char collectingPath[kPathSize];

    // What was collected so far, from the start of the file.
    std::string CollectedText()
    {
        std::string text;
        char buffer[4096];
        for (off_t offset = 0;;) {
            const ssize_t got = pread(collected, buffer, sizeof buffer, offset);
            if (got <= 0)
                break;
            text.append(buffer, size_t(got));
            offset += got;
        }
        return text;
    }

    void WriteAll(int fd, const std::string& text)
    {
        for (size_t done = 0; done < text.size();) {
            const ssize_t put = write(fd, text.data() + done, text.size() - done);
            if (put <= 0)
                return;
            done += size_t(put);
        }
    }

    // Standard error back where it was, and what was collected printed on
    // it unfiltered.
    void RestoreAndShowAll()
    {
        if (!collecting)
            return;
        collecting = false;
        dup2(savedError, STDERR_FILENO);
        WriteAll(STDERR_FILENO, CollectedText());
    }

    // A library called exit while reading or writing: nothing of this run
    // may stand as if it had succeeded.
    void OnExit()
    {
        if (!collecting)
            return;
        RestoreAndShowAll();
        RemovePendingFilesNow();
        WriteAll(STDERR_FILENO,
            std::string("ornavel: the image library ended the program while handling \"") + collectingPath
                + "\"\n");
        _exit(kExitBadInput);
    }

    // Each sanitizer runtime loaded keeps its own list of what to call
    // before it ends the program after a report: it then gets our handler,
    // which shows the report collected so far.
    int HandOverToSanitizer(dl_phdr_info* info, size_t, void*)
    {
        if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
            return 0;
        void* library = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            return 0;
        using SetCallback = void (*)(void (*)());
        if (auto set = reinterpret_cast<SetCallback>(dlsym(library, "__sanitizer_set_death_callback")))
            set(RestoreAndShowAll);
        dlclose(library);
        return 0;
    }

    void PrepareOnce()
    {
        static const bool prepared = [] {
            std::atexit(OnExit);
            dl_iterate_phdr(HandOverToSanitizer, nullptr);
            // The executable itself, when the runtime is linked into it.
            using SetCallback = void (*)(void (*)());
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
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int collector = memfd_create("ornavel-library-chatter", MFD_CLOEXEC);
    if (saved < 0 || collector < 0 || collecting) {
        // Without a place to collect, everything is shown as it comes.
        if (saved >= 0)
            close(saved);
        if (collector >= 0)
            close(collector);
        body();
        return;
    }
    savedError = saved;
    collected = collector;
    std::snprintf(collectingPath, sizeof collectingPath, "%s", path.c_str());
    dup2(collector, STDERR_FILENO);
    collecting = true;

    std::string text;
    const auto stopCollecting = [&] {
        std::fflush(stderr);
        collecting = false;
        dup2(savedError, STDERR_FILENO);
        text = CollectedText();
        close(savedError);
        close(collected);
        savedError = collected = -1;
    };
    try {
        body();
    } catch (const InputError& error) {
        stopCollecting();
        // The library's own lines that its reported error does not already
        // hold.
        std::string said;
        std::istringstream lines(NotChatter(text));
        const std::string message = error.what();
        for (std::string line; std::getline(lines, line);)
            if (message.find(line) == std::string::npos)
                said += line + "\n";
        if (OneLine(said).empty())
            throw;
        throw InputError(message + " (the library said: " + OneLine(said) + ")");
    } catch (...) {
        stopCollecting();
        WriteAll(STDERR_FILENO, NotChatter(text));
        throw;
    }
    stopCollecting();
    WriteAll(STDERR_FILENO, NotChatter(text));
}

} // namespace ornavel::cli
