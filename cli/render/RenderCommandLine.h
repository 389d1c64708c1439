// The options of a render, as `ornavel render` and `ornavel farm submit`
// declare them and read them after parsing, and a render read from its
// arguments as the program's command line reads it.
#pragma once

#include "RenderOptions.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ornavel::cli {

inline constexpr const char* kPluginDefault = "VQOrnavel.so beside the executable, else in ../lib/ornavel";

// An option with the name of its value and the default --help shows.
template <typename T>
CLI::Option* AddOption(
    CLI::App& app, const char* name, T& value, const char* type, const char* fallback, const char* help)
{
    return app.add_option(name, value, help)->type_name(type)->default_str(fallback);
}

// Declares every render option on command. The function returned, called
// after parsing, reads and checks the values given into options (InputError
// naming the option); command and options must outlive it.
std::function<void()> DeclareRenderCommand(CLI::App& command, RenderOptions& options);

// Writes the help of the parameters' options declared on command: the range,
// default and style names of the module at pluginPath (empty: the default);
// without a module that loads, the help says so. Called when help is asked
// for, once the options are parsed.
void DescribeParamOptions(CLI::App& command, const std::string& pluginPath);

// "PROGRAM render ARGUMENTS..." read as `ornavel render` reads them (a farm
// task's render: the options the job was submitted with). None when they
// ask for the help; InputError for options that cannot be used.
std::optional<RenderOptions> ParseRenderCommand(const std::vector<std::string>& arguments);

} // namespace ornavel::cli
