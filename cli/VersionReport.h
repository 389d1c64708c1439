// What `ornavel --version` prints: the renderer's version and the git
// revision it was built from, then the version word of the module it loads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ornavel::cli {

// The fields of a module version word by the host's packing, e.g.
// "1.10.0 stage 3 build 0".
std::string ModuleVersionText(int32_t word);

// "ornavel 1.10 (git REVISION)" on the first line, then the module at
// modulePath with its version word. InputError when the module cannot be
// loaded.
std::string VersionReport(const std::filesystem::path& modulePath);

} // namespace ornavel::cli
