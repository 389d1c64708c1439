// The renderer's failures, the refusal of an input too large for the memory
// here (before any of its pixels are allocated), and the one place that
// turns any failure into an exit status and a message.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace ornavel::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitModuleFailure = 1, // the module answered a command with an error code
    kExitBadInput = 2, // the user's input, files or module cannot be used
    kExitInternalFailure = 3, // the renderer itself failed: out of memory, or a fault of its own
    kExitFarmFailed = 4 // farm status: a chunk or the join failed, was cancelled or ran out of time
};

// Something the user gave cannot be used: an option, a value, a file, an
// output place or the module itself. The message names the problem.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The module answered a command with a non-zero error code.
struct ModuleFailure : std::runtime_error {
    ModuleFailure(const std::string& what, int32_t errorCode)
        : std::runtime_error(what + ": the module reported error " + std::to_string(errorCode))
        , code(errorCode)
    {
    }
    int32_t code;
};

// The machine's physical memory in bytes, or the process's address-space
// limit when one is set lower.
double UsableMemory();

// InputError "cannot read <what>: its <size> pixels need about N GiB, more
// than the M GiB of memory here" when bytes exceed UsableMemory().
void RequireMemory(const std::string& what, const std::string& size, double bytes);

// The exit status of a failure and the one line that says what failed. The
// renderer's own errors and the stand-in host's map to 1 (the module reported
// an error) or 2 (unusable input, files or module); everything else is the
// renderer's own failure, 3, and its message says so rather than blaming the
// module.
struct FailureReport {
    ExitStatus status;
    std::string message;
};
FailureReport ReportFailure(std::exception_ptr failure);

} // namespace ornavel::cli
