// Where the renderer finds the objects it loads (the effect module, the image
// object): beside itself in the build tree, or where an installed tree keeps
// them.
#pragma once

#include <filesystem>
#include <string>

namespace ornavel::cli {

// Where an installed tree keeps the module, from the renderer's folder:
// PREFIX/bin/ornavel loads PREFIX/lib/ornavel/VQOrnavel.so.
inline constexpr const char* kInstalledModuleFolder = "../lib/ornavel";

// The file of this name beside the running executable (the build tree),
// else in the installed library folder; the first when neither holds it, so
// that the error names it.
std::filesystem::path BesideOrInstalled(const std::string& fileName);

} // namespace ornavel::cli
