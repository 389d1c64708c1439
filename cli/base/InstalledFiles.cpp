/*
 * Resolves a file name against the running executable's folder, so the working directory matters
 * only when /proc/self/exe cannot be read.
 */
#include "InstalledFiles.h"

namespace ornavel::cli {

std::filesystem::path BesideOrInstalled(const std::string& fileName)
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::current_path() : executable.parent_path();
    const std::filesystem::path beside = folder / fileName;
    // With an error_code nothing is thrown: a file that cannot be examined counts as absent.
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    // Folds the ".." by text alone: /opt/bin gives /opt/lib/ornavel/NAME.
    const std::filesystem::path installed = (folder / kInstalledModuleFolder / fileName).lexically_normal();
    return std::filesystem::is_regular_file(installed, error) ? installed : beside;
}

} // namespace ornavel::cli
