// The renderer's command line:
//   ornavel render [-i INPUT] -o OUTPUT [options]
//   ornavel info [--json] [--plugin PATH]
#pragma once

#include "RenderOptions.h"

#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace ornavel::cli {

struct InfoOptions {
    bool json = false;
    std::string pluginPath; // empty: the module beside the executable
    std::string inputPath; // a picture to describe as the renderer reads it; empty: none
    std::string layer;
};

using Command = std::variant<RenderOptions, InfoOptions>;

// Reads the command line into a checked command. --help (of the program or
// of a command) writes the help to out and gives no command. Unknown options,
// missing values and values that cannot be read throw InputError.
std::optional<Command> ParseCommandLine(int argc, const char* const* argv, std::ostream& out);

} // namespace ornavel::cli
