#include "ModuleLoading.h"

#include "CliError.h"

namespace ornavel::cli {

std::filesystem::path DefaultModulePath()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::current_path() : executable.parent_path();
    const std::filesystem::path beside = folder / kModuleFile;
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    const std::filesystem::path installed
        = (folder / kInstalledModuleFolder / kModuleFile).lexically_normal();
    return std::filesystem::is_regular_file(installed, error) ? installed : beside;
}

minihost::Module LoadModule(const std::string& pluginPath)
{
    const std::filesystem::path path
        = pluginPath.empty() ? DefaultModulePath() : std::filesystem::path(pluginPath);
    try {
        return minihost::Module::Load(path);
    } catch (const minihost::LoadError& error) {
        throw InputError("cannot load the effect module \"" + path.string() + "\": " + error.what());
    }
}

} // namespace ornavel::cli
