// Finding and loading the effect module.
#pragma once

#include "minihost/MiniHost.h"

#include <filesystem>
#include <string>

namespace ornavel::cli {

// VQOrnavel.so in the folder of the running executable.
std::filesystem::path DefaultModulePath();

// Loads the module at pluginPath (empty: the default). InputError naming the
// path when it cannot be loaded or disagrees with itself.
minihost::Module LoadModule(const std::string& pluginPath);

} // namespace ornavel::cli
