/*
 * Answers what f0r_construct needs to know about the files around the filter. An address is turned
 * into a library path through the dynamic loader; the caller's path decides whether a frame width
 * is refused, and the filter's own path is where the search for the effect module starts.
 */
#include "frei0r/LoadedLibraries.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#include <dlfcn.h>

namespace ornavel::frei0r {

namespace {

    constexpr unsigned kRowAlignment = 64; // bytes
    constexpr unsigned kBytesPerPixel = 4;
    constexpr unsigned kPixelsPerAlignment = kRowAlignment / kBytesPerPixel;

} // namespace

std::filesystem::path FindEffectModule(const std::filesystem::path& filterPath)
{
    // Beside the filter as the host named it, then, when that is a link (a
    // built filter linked into a frei0r folder), beside the file it leads to.
    std::vector<std::filesystem::path> folders { filterPath.parent_path() };
    std::error_code error, folderError;
    const std::filesystem::path target = std::filesystem::canonical(filterPath, error);
    const std::filesystem::path firstFolder = std::filesystem::canonical(folders.front(), folderError);
    // Folders are compared in canonical form so that one folder is not searched twice. If the
    // first cannot be resolved, the link's target is still tried.
    if (!error && (folderError || target.parent_path() != firstFolder))
        folders.push_back(target.parent_path());
    std::string places;
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path candidates[] = { folder / kEffectModuleFile,
            folder / ".." / kEffectModuleFile, folder / ".." / kInstalledModuleFolder / kEffectModuleFile };
        for (const std::filesystem::path& candidate : candidates) {
            if (std::filesystem::is_regular_file(candidate, error))
                return candidate;
            // Normalising removes the "..", so bin/frei0r/.. is reported as bin.
            places += (places.empty() ? "" : ", ") + candidate.lexically_normal().parent_path().string();
        }
    }
    // The type matters: Construct catches std::runtime_error to fall back to an instance that
    // passes frames through.
    throw std::runtime_error(
        "the effect module " + std::string(kEffectModuleFile) + " is in none of " + places);
}

std::filesystem::path LibraryContaining(const void* address)
{
    Dl_info info {};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

bool IsFfmpegFilterLibrary(const std::filesystem::path& caller)
{
    // A prefix match, so names with a version after ".so" count too; an empty path does not.
    return caller.filename().string().starts_with("libavfilter.so");
}

std::optional<std::string> PaddedRowsRefusal(const std::filesystem::path& caller, unsigned width)
{
    // A width of 1920 is 120 x 16 and passes; 1080 leaves 8 over and is refused, but only for
    // ffmpeg.
    if (!IsFfmpegFilterLibrary(caller) || width % kPixelsPerAlignment == 0)
        return std::nullopt;
    return "ffmpeg pads every row of a frame to a multiple of " + std::to_string(kRowAlignment)
        + " bytes and frei0r cannot tell the filter, so a width of " + std::to_string(width)
        + " pixels would be read and written wrongly. Scale, pad or crop the video to a width that is a "
          "multiple of "
        + std::to_string(kPixelsPerAlignment) + " pixels before this filter.";
}

} // namespace ornavel::frei0r
