#include "frei0r/EffectModulePath.h"

#include <stdexcept>

namespace ornavel::frei0r {

std::filesystem::path FindEffectModule(const std::filesystem::path& filterPath)
{
    const std::filesystem::path folder = filterPath.parent_path();
    const std::filesystem::path beside = folder / kEffectModuleFile;
    const std::filesystem::path above = folder / ".." / kEffectModuleFile;
    for (const std::filesystem::path& candidate : { beside, above }) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    throw std::runtime_error("the effect module " + std::string(kEffectModuleFile) + " is neither in "
        + beside.parent_path().string() + " nor in " + above.parent_path().lexically_normal().string());
}

} // namespace ornavel::frei0r
