#include "ModuleLoading.h"

#include "CliError.h"
#include "OrnavelRevision.h"
#include "OrnavelVersion.h"
#include "entry/EffectInfo.h"

#include <cstdio>

namespace ornavel::cli {

std::filesystem::path DefaultModulePath() { return BesideOrInstalled(kModuleFile); }

minihost::Module LoadModule(const std::string& pluginPath)
{
    // A bare name is a file in the current folder, as everywhere else on the
    // command line, not a name for the system's library search.
    std::filesystem::path path = pluginPath.empty() ? DefaultModulePath() : std::filesystem::path(pluginPath);
    if (!path.has_parent_path())
        path = std::filesystem::path(".") / path;
    return minihost::Module::Load(path);
}

std::string ModuleVersionText(int32_t word)
{
    const VersionFields v = UnpackVersion(word);
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.fix) + " stage "
        + std::to_string(v.stage) + " build " + std::to_string(v.build);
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
