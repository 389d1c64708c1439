// The command line of `ornavel farm`: submit takes every render option
// (declared and read by the renderer's own command line) and a few of its
// own; status, resume and cancel take a job; task, join and watch are what
// Slurm runs, hidden from the help.
#pragma once

#include "FarmOptions.h"

#include <CLI/CLI.hpp>

namespace ornavel::cli {

struct FarmCommands {
    CLI::App* farm = nullptr;
    CLI::App* submit = nullptr;
    CLI::App* status = nullptr;
    CLI::App* resume = nullptr;
    CLI::App* cancel = nullptr;
    CLI::App* clean = nullptr;
    CLI::App* task = nullptr;
    CLI::App* join = nullptr;
    CLI::App* watch = nullptr;
};

// Adds "farm" and its commands to the program, with every option but the
// render options of submit, which the caller declares on commands.submit.
FarmCommands DeclareFarmCommands(CLI::App& program, FarmOptions& options);

// After parsing (and reading submit's render options into options.render):
// which command ran, and submit's render options as arguments for the
// tasks. InputError for farm values that cannot be used.
void ReadFarmCommand(const FarmCommands& commands, FarmOptions& options);

} // namespace ornavel::cli
