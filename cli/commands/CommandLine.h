// The renderer's command line:
//   ornavel render [-i INPUT] -o OUTPUT [options]
//   ornavel info [--json] [--plugin PATH]
//   ornavel info -i INPUT [--json]
//   ornavel preview [-i INPUT] [--settings FILE] [options]
//   ornavel farm submit|status|resume|cancel ...
#pragma once

#include "FarmOptions.h"
#include "PreviewOptions.h"
#include "RenderOptions.h"

#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace ornavel::cli {

struct InfoOptions {
    bool json = false;
    std::string inputPath; // set: describe this input instead of the module
    std::string layer; // the input's layer to read; empty: channels without one
    std::string pluginPath; // empty: the module beside the executable
};

using Command = std::variant<RenderOptions, InfoOptions, PreviewOptions, FarmOptions>;

// Reads the command line into a checked command. --help (of the program or
// of a command) writes the help to out and gives no command. Unknown options,
// missing values and values that cannot be read throw InputError.
std::optional<Command> ParseCommandLine(int argc, const char* const* argv, std::ostream& out);

} // namespace ornavel::cli
