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
    // A bare name is a file in the current folder, as everywhere else on the
    // command line, not a name for the system's library search.
    std::filesystem::path path = pluginPath.empty() ? DefaultModulePath() : std::filesystem::path(pluginPath);
    if (!path.has_parent_path())
        path = std::filesystem::path(".") / path;
    try {
        return minihost::Module::Load(path);
    } catch (const minihost::LoadError& error) {
        throw InputError("cannot load the effect module \"" + path.string() + "\": " + error.what());
    }
}

} // namespace ornavel::cli
