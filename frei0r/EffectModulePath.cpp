/*
 * Finds the effect module by trying three places in order, each worked out from the filter's own
 * path.
 */
#include "frei0r/EffectModulePath.h"

#include <stdexcept>

namespace ornavel::frei0r {

std::filesystem::path FindEffectModule(const std::filesystem::path& filterPath)
{
    const std::filesystem::path folder = filterPath.parent_path();
    const std::filesystem::path candidates[] = { folder / kEffectModuleFile,
        folder / ".." / kEffectModuleFile, folder / ".." / kInstalledModuleFolder / kEffectModuleFile };
    std::string places;
    for (const std::filesystem::path& candidate : candidates) {
        // With an error code, a folder that is missing or unreadable counts as a miss instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
        // Normalized for the message: bin/frei0r/.. reads as bin.
        places += (places.empty() ? "" : ", ") + candidate.lexically_normal().parent_path().string();
    }
    throw std::runtime_error(
        "the effect module " + std::string(kEffectModuleFile) + " is in none of " + places);
}

} // namespace ornavel::frei0r
