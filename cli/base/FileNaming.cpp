#include "FileNaming.h"

#include "CliError.h"
#include "TextHelpers.h"

#include <filesystem>

namespace ornavel::cli {

namespace {
    struct Place {
        size_t start = std::string::npos;
        size_t length = 0;
        int digits = 0;
    };

    // "%d", "%0Nd" (N from 1 to 9) or a run of '#' (one '#' stands for four
    // digits, a longer run for as many as it has) starting at i, if any.
    Place PlaceAt(const std::string& name, size_t i)
    {
        if (name[i] == '#') {
            size_t end = i;
            while (end < name.size() && name[end] == '#')
                ++end;
            const size_t run = end - i;
            return { i, run, run == 1 ? 4 : int(run) };
        }
        if (name[i] == '%') {
            if (i + 1 < name.size() && name[i + 1] == 'd')
                return { i, 2, 1 };
            if (i + 3 < name.size() && name[i + 1] == '0' && name[i + 2] >= '1' && name[i + 2] <= '9'
                && name[i + 3] == 'd')
                return { i, 4, name[i + 2] - '0' };
        }
        return {};
    }
} // namespace

std::string MovieContainerOf(const std::string& path)
{
    const std::string extension = LowerExtension(path);
    // The containers the movie writer writes (VideoCodecs' table).
    for (const char* container : { ".mp4", ".mov", ".webm", ".mkv", ".m4v", ".ts", ".avi" })
        if (extension == container)
            return extension.substr(1);
    return "";
}

std::optional<SequenceName> FindFrameNumberPlace(const std::string& path, const char* role)
{
    // Only the file name may hold the frame number, not a folder.
    const size_t fileStart = std::filesystem::path(path).has_parent_path()
        ? path.size() - std::filesystem::path(path).filename().string().size()
        : 0;
    Place found;
    for (size_t i = fileStart; i < path.size();) {
        const Place place = PlaceAt(path, i);
        if (place.start == std::string::npos) {
            ++i;
            continue;
        }
        if (found.start != std::string::npos)
            throw InputError(
                std::string(role) + " \"" + path + "\" has more than one place for the frame number");
        found = place;
        i += place.length;
    }
    if (found.start == std::string::npos)
        return std::nullopt;
    return SequenceName { path.substr(0, found.start), path.substr(found.start + found.length),
        found.digits };
}

std::string FramePath(const SequenceName& name, int32_t frame)
{
    std::string number = std::to_string(frame);
    if (number.size() < size_t(name.digits))
        number.insert(0, size_t(name.digits) - number.size(), '0');
    return name.prefix + number + name.suffix;
}

} // namespace ornavel::cli
