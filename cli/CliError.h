// The two kinds of failure the renderer reports, and the exit status of each.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ornavel::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitModuleFailure = 1, // the module answered a command with an error code
    kExitBadInput = 2 // the user's input, files or module cannot be used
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

} // namespace ornavel::cli
