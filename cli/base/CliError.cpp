/*
 * Sorts exceptions into a few kinds of failure and derives from the kind what the command line and
 * HTTP answers say. ClassifyFailure does the sorting, one table gives both status codes, and
 * ReportFailure pairs the exit status with a printable line. ThrowIfFailed goes the other way,
 * from a stored failure back to an exception. A separate guard refuses input whose pixels need
 * more memory than the machine or the process limit offers.
 */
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
    // sysconf gives -1 for what it cannot tell; 0 then stands for an unknown size. Doubles keep
    // the product from overflowing.
    double usable = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0.0;
    rlimit limit {};
    // The smaller bound wins: a 4 GiB address space limit on a 16 GiB machine gives 4 GiB. If the
    // machine's size is unknown, the limit counts alone.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        usable = usable > 0 ? std::min(usable, double(limit.rlim_cur)) : double(limit.rlim_cur);
    return usable;
}

void RequireMemory(const std::string& what, const std::string& size, double bytes)
{
    const double usable = UsableMemory();
    // An unknown size lets the input through. The comparison is with total memory, not with what
    // is free at the moment.
    if (usable > 0 && bytes > usable)
        throw InputError("cannot read " + what + ": its " + size + " pixels need about " + Gibibytes(bytes)
            + ", more than the " + Gibibytes(usable) + " of memory here");
}

namespace {
    // The one table from a kind of failure to what each surface says of it.
    struct FailureMapping {
        FailureKind kind;
        ExitStatus exitStatus;
        int httpStatus;
    };
    // A new kind needs a row here, or it is answered as OwnFault.
    constexpr FailureMapping kFailureMappings[] = {
        { FailureKind::None, kExitSuccess, 200 },
        { FailureKind::BadInput, kExitBadInput, 400 },
        { FailureKind::OutOfMemory, kExitInternalFailure, 500 },
        { FailureKind::OwnFault, kExitInternalFailure, 500 },
        { FailureKind::ModuleError, kExitModuleFailure, 500 },
    };

    const FailureMapping& MappingOf(FailureKind kind)
    {
        for (const FailureMapping& mapping : kFailureMappings)
            if (mapping.kind == kind)
                return mapping;
        // This recursion ends only because OwnFault has a row of its own; keep that row in the
        // table.
        return MappingOf(FailureKind::OwnFault);
    }
} // namespace

Failure ClassifyFailure(std::exception_ptr failure, const char* unknown)
{
    try {
        // Rethrowing is how the type behind the pointer is found, so the pointer must not be null.
        // The first matching handler wins: specific types have to stay above std::exception.
        std::rethrow_exception(failure);
    } catch (const InputError& error) {
        return { FailureKind::BadInput, error.what() };
    } catch (const minihost::InputError& error) {
        return { FailureKind::BadInput, error.what() };
    } catch (const minihost::LoadError& error) {
        return { FailureKind::BadInput, error.what() };
    } catch (const minihost::RenderError& error) {
        return { FailureKind::ModuleError, error.what() };
    } catch (const std::bad_alloc&) {
        return { FailureKind::OutOfMemory, "out of memory" };
    } catch (const std::exception& error) {
        return { FailureKind::OwnFault, error.what() };
    } catch (...) {
        return { FailureKind::OwnFault, unknown };
    }
}

ExitStatus ExitStatusOf(FailureKind kind) { return MappingOf(kind).exitStatus; }

int HttpStatusOf(FailureKind kind) { return MappingOf(kind).httpStatus; }

std::string FailureLine(const Failure& failure)
{
    switch (failure.kind) {
    case FailureKind::OutOfMemory:
        return "out of memory";
    case FailureKind::OwnFault:
        return "internal error: " + failure.message;
    default:
        return failure.message;
    }
}

void ThrowIfFailed(const Failure& failure)
{
    switch (failure.kind) {
    case FailureKind::None:
        return;
    case FailureKind::BadInput:
        throw InputError(failure.message);
    case FailureKind::OutOfMemory:
        throw std::bad_alloc();
    // Bad input and lack of memory leave with types that ClassifyFailure sorts into the same kind
    // again; what arrives here keeps just its message.
    default:
        throw std::runtime_error(failure.message);
    }
}

FailureReport ReportFailure(std::exception_ptr failure)
{
    const Failure classified = ClassifyFailure(failure);
    return { ExitStatusOf(classified.kind), FailureLine(classified) };
}

std::string ExitStatusHelp()
{
    // Kept apart from the failure table because farm status has an exit code without a
    // FailureKind. The numbers printed come from the constants, but a new status needs its own
    // entry.
    constexpr struct {
        ExitStatus status;
        const char* meaning;
    } kStatuses[] = {
        { kExitSuccess, "success" },
        { kExitModuleFailure, "the module reported an error (its code is printed)" },
        { kExitBadInput,
            "input that cannot be used: an option, a value, a file, the output place or the module" },
        { kExitInternalFailure, "a failure of the renderer's own (out of memory, a fault)" },
        { kExitFarmFailed, "farm status: a chunk or the join failed, was cancelled or ran out of time" },
    };
    std::string help = "Exit status:\n";
    for (const auto& [status, meaning] : kStatuses)
        help += "  " + std::to_string(int(status)) + "    " + meaning + "\n";
    return help;
}

} // namespace ornavel::cli
