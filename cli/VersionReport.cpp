/*
 * Loads the module, takes the version word its global setup reports, and formats it in hex and as
 * separate fields below the renderer's own version.
 */
#include "VersionReport.h"

#include "ModuleLoading.h"
#include "OrnavelRevision.h"
#include "OrnavelVersion.h"

#include <cstdio>

namespace ornavel::cli {

std::string ModuleVersionText(int32_t word)
{
    // Unsigned, so the top field shifts in zeros. From the top the fields take 13, 4, 4, 2 and 9
    // bits: 0x000D0600 reads as "1.10.0 stage 3 build 0".
    const uint32_t v = uint32_t(word);
    return std::to_string(v >> 19) + "." + std::to_string((v >> 15) & 0xF) + "."
        + std::to_string((v >> 11) & 0xF) + " stage " + std::to_string((v >> 9) & 0x3) + " build "
        + std::to_string(v & 0x1FF);
}

std::string VersionReport(const std::filesystem::path& modulePath)
{
    const minihost::Module module = LoadModule(modulePath.string());
    const int32_t word = module.globalSetup().version;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", uint32_t(word));
    return std::string("ornavel ") + ORNAVEL_VERSION + " (git " + ORNAVEL_GIT_REVISION + ")\n" + "module "
        + module.path().string() + ", version word " + hex + " (" + ModuleVersionText(word) + ")";
}

} // namespace ornavel::cli
