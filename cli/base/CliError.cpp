#include "CliError.h"

#include "minihost/MiniHost.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    std::string Gibibytes(double bytes)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
        return text;
    }
} // namespace

double UsableMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    double usable = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0.0;
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        usable = usable > 0 ? std::min(usable, double(limit.rlim_cur)) : double(limit.rlim_cur);
    return usable;
}

void RequireMemory(const std::string& what, const std::string& size, double bytes)
{
    const double usable = UsableMemory();
    if (usable > 0 && bytes > usable)
        throw InputError("cannot read " + what + ": its " + size + " pixels need about " + Gibibytes(bytes)
            + ", more than the " + Gibibytes(usable) + " of memory here");
}

FailureReport ReportFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const InputError& error) {
        return { kExitBadInput, error.what() };
    } catch (const minihost::InputError& error) {
        return { kExitBadInput, error.what() };
    } catch (const minihost::LoadError& error) {
        return { kExitBadInput, error.what() };
    } catch (const ModuleFailure& error) {
        return { kExitModuleFailure, error.what() };
    } catch (const minihost::RenderError& error) {
        return { kExitModuleFailure, error.what() };
    } catch (const std::bad_alloc&) {
        return { kExitInternalFailure, "out of memory" };
    } catch (const std::exception& error) {
        return { kExitInternalFailure, std::string("internal error: ") + error.what() };
    } catch (...) {
        return { kExitInternalFailure, "internal error: an unknown failure" };
    }
}

} // namespace ornavel::cli
