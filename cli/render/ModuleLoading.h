// Finding and loading the effect module, and what `ornavel --version` says
// of it.
#pragma once

#include "InstalledFiles.h"
#include "minihost/MiniHost.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ornavel::cli {

inline constexpr const char* kModuleFile = "VQOrnavel.so";
// VQOrnavel.so, found as BesideOrInstalled says.
std::filesystem::path DefaultModulePath();

// Loads the module at pluginPath (empty: the default). minihost::LoadError,
// naming the path, when it cannot be loaded or disagrees with itself.
minihost::Module LoadModule(const std::string& pluginPath);

// The fields of a module version word by the host's packing, e.g.
// "1.10.0 stage 3 build 0".
std::string ModuleVersionText(int32_t word);

// What `ornavel --version` prints: "ornavel 1.10 (git REVISION)", the
// renderer's version and the git revision it was built from, on the first
// line, then the module at modulePath with its version word.
// minihost::LoadError when the module cannot be loaded.
std::string VersionReport(const std::filesystem::path& modulePath);

} // namespace ornavel::cli
