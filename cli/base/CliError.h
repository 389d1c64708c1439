// The renderer's failures, the refusal of an input too large for the memory
// here (before any of its pixels are allocated), and the one classification
// of failures that every surface maps from: the exit status, the preview's
// HTTP status and the image object's result code.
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

// The machine's physical memory in bytes, or the process's address-space
// limit when one is set lower.
double UsableMemory();

// InputError "cannot read <what>: its <size> pixels need about N GiB, more
// than the M GiB of memory here" when bytes exceed UsableMemory().
void RequireMemory(const std::string& what, const std::string& size, double bytes);

// What kind of failure a thrown value is. The stand-in host's errors carry
// their context (the parameter, the frame), so they are classified as they
// come, with no wrapper of the renderer's. The numbers are also the image
// object's result codes (ImageCallResult), so they never change.
enum class FailureKind : int32_t {
    None = 0, // not a failure: a call of the image object that was done
    BadInput = 1, // InputError, minihost::InputError, minihost::LoadError
    OutOfMemory = 2, // std::bad_alloc
    OwnFault = 3, // anything else: a fault of the renderer's own
    ModuleError = 4, // minihost::RenderError: the module answered with an error code
};

struct Failure {
    FailureKind kind = FailureKind::None;
    std::string message; // what the thrown value says; `unknown` for one that says nothing
};
Failure ClassifyFailure(std::exception_ptr failure, const char* unknown = "an unknown failure");

// What each surface makes of a kind: the exit status (0 success, 1 the module
// reported an error, 2 unusable input, files or module, 3 the renderer's own
// failure), the preview's HTTP status (400 for the user's input, 500
// otherwise), and the one line the renderer reports, which for its own
// failures never blames the module.
ExitStatus ExitStatusOf(FailureKind kind);
int HttpStatusOf(FailureKind kind);
std::string FailureLine(const Failure& failure);

// Throws a classified failure again, as the image object's caller does with
// what the object reported: InputError, std::bad_alloc or std::runtime_error
// with its message. Nothing for FailureKind::None.
void ThrowIfFailed(const Failure& failure);

// The exit status of a failure and its one line (ClassifyFailure, then
// ExitStatusOf and FailureLine).
struct FailureReport {
    ExitStatus status;
    std::string message;
};
FailureReport ReportFailure(std::exception_ptr failure);

// What `ornavel --help` says of the exit statuses, one line each.
std::string ExitStatusHelp();

} // namespace ornavel::cli
