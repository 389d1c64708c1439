// Where the filter finds the effect module it drives. The filter holds no
// effect code of its own: it loads VQOrnavel.so, the very module the
// renderer loads, from beside itself, or else from the folder above it, which
// is where the build puts it (bin/VQOrnavel.so and bin/frei0r/vq_ornavel.so),
// or else from the installed library folder beside its own
// (lib/frei0r-1/vq_ornavel.so and lib/ornavel/VQOrnavel.so).
#pragma once

#include <filesystem>

namespace ornavel::frei0r {

inline constexpr const char* kEffectModuleFile = "VQOrnavel.so";
inline constexpr const char* kInstalledModuleFolder = "ornavel";

// The module for a filter at filterPath; std::runtime_error naming every
// place looked in when none holds it.
std::filesystem::path FindEffectModule(const std::filesystem::path& filterPath);

} // namespace ornavel::frei0r
