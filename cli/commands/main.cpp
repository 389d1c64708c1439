// ornavel: renders the effect module through the stand-in host.
//
// Exit status: 0 success; 1 the module reported an error (its code is
// printed); 2 input that cannot be used (an option, a value, a file, the
// output place or the module); 3 a failure of the renderer's own (out of
// memory, a fault); 4 farm status of a job a part of which failed, was
// cancelled or ran out of time. Nothing thrown leaves main; ReportFailure is the one
// mapping from failures to statuses.
#include "ChildProcess.h"
#include "CliError.h"
#include "CommandLine.h"
#include "FarmCommands.h"
#include "InfoCommand.h"
#include "PendingFile.h"
#include "RenderJob.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace {

// What a command printed must have reached its standard output: on a full
// disk, say, the bytes are lost when the buffer is flushed, and the command
// would pass for a success.
void RequirePrintedOutput()
{
    errno = 0;
    const bool flushed = std::cout.flush() && std::fflush(stdout) == 0;
    const int failure = errno;
    if (flushed && !std::ferror(stdout))
        return;
    throw ornavel::cli::InputError("cannot write the standard output"
        + (failure != 0 ? std::string(": ") + std::strerror(failure) : std::string()));
}

int Run(int argc, char** argv)
{
    using namespace ornavel::cli;
    const std::optional<Command> command = ParseCommandLine(argc, argv, std::cout);
    if (!command) {
        RequirePrintedOutput();
        return kExitSuccess;
    }
    if (const auto* info = std::get_if<InfoOptions>(&*command))
        RunInfo(*info, std::cout);
    else if (const auto* preview = std::get_if<PreviewOptions>(&*command))
        RunPreview(*preview);
    else if (const auto* farm = std::get_if<FarmOptions>(&*command)) {
        const int status = RunFarm(*farm, std::cout);
        RequirePrintedOutput();
        return status;
    } else
        RunRender(std::get<RenderOptions>(*command));
    RequirePrintedOutput();
    return kExitSuccess;
}

int Fail(int status, const std::string& message)
{
    std::cerr << "ornavel: " << message << std::endl;
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ornavel::cli;
    // Blocks the interrupt signals, SIGPIPE among them, in every thread: a
    // movie encoder that quits shows up as a write error, and a SIGPIPE sent
    // to the renderer cleans up like Ctrl-C.
    RemovePendingFilesOnInterrupt();
    // A render a farm task started ends with the task (FarmTask.cpp).
    EndWithParentWhenAsked();
    try {
        return Run(argc, argv);
    } catch (...) {
        const FailureReport report = ReportFailure(std::current_exception());
        return Fail(report.status, report.message);
    }
}
