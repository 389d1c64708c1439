#include "LeftoverFiles.h"

#include "PendingFile.h"

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace ornavel::cli {

namespace {
    // The frame whose file name is fileName, when fileName is one frame's
    // of the sequence (the number as FramePath writes it) within first .. last.
    std::optional<int32_t> FrameNamed(const OutputName& output, const fs::path& folder,
        const std::string& fileName, int32_t first, int32_t last)
    {
        const std::string prefix = fs::path(output.prefix).filename().string();
        if (fileName.size() <= prefix.size() + output.suffix.size() || !fileName.starts_with(prefix)
            || !fileName.ends_with(output.suffix))
            return std::nullopt;
        const std::string digits
            = fileName.substr(prefix.size(), fileName.size() - prefix.size() - output.suffix.size());
        if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int64_t frame = std::stoll(digits);
        if (frame < first || frame > last || fs::path(FramePath(output, int32_t(frame))) != folder / fileName)
            return std::nullopt;
        return int32_t(frame);
    }

    // The final path a temporary name stands for, in folder; none when
    // name is no temporary name of any file with extension.
    std::optional<fs::path> FinalOf(
        const fs::path& folder, const std::string& name, const std::string& extension)
    {
        // "." STEM "." six characters EXTENSION
        const size_t tail = 1 + 6 + extension.size();
        if (name.size() <= 1 + tail || name[0] != '.' || !name.ends_with(extension)
            || name[name.size() - tail] != '.')
            return std::nullopt;
        const fs::path final = folder / (name.substr(1, name.size() - 1 - tail) + extension);
        if (!IsPendingNameOf(final.string(), name))
            return std::nullopt;
        return final;
    }
} // namespace

void RemoveLeftoverFiles(const OutputName& output, int32_t first, int32_t last)
{
    const bool sequence = output.kind == OutputKind::Sequence;
    const fs::path sample = sequence ? fs::path(FramePath(output, first)) : fs::path(output.path);
    const fs::path folder = sample.parent_path();
    const std::string extension = sample.extension().string();
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::optional<fs::path> final = FinalOf(folder, name, extension);
        if (!final || !entry.is_regular_file(error))
            continue;
        const bool ours = sequence
            ? FrameNamed(output, folder, final->filename().string(), first, last).has_value()
            : *final == fs::path(output.path);
        if (ours)
            fs::remove(entry.path(), error);
    }
}

} // namespace ornavel::cli
