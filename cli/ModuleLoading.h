// Finding and loading the effect module.
#pragma once

#include "minihost/MiniHost.h"

#include <filesystem>
#include <string>

namespace ornavel::cli {

inline constexpr const char* kModuleFile = "VQOrnavel.so";
// Where an installed tree keeps the module, from the renderer's folder:
// PREFIX/bin/ornavel loads PREFIX/lib/ornavel/VQOrnavel.so.
inline constexpr const char* kInstalledModuleFolder = "../lib/ornavel";

// VQOrnavel.so beside the running executable (the build tree), else in the
// installed library folder; the first when neither holds it, so that the
// error names it.
std::filesystem::path DefaultModulePath();

// Loads the module at pluginPath (empty: the default). InputError naming the
// path when it cannot be loaded or disagrees with itself.
minihost::Module LoadModule(const std::string& pluginPath);

} // namespace ornavel::cli
