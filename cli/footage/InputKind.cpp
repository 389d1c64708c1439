#include "InputKind.h"

#include "FileNaming.h"
#include "ImageFile.h"
#include "ImageFileAnimation.h"
#include "ImageFileStructure.h"

#include "CliError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace ornavel::cli {

std::optional<std::string> StandardInputFile()
{
    struct stat input { };
    if (fstat(0, &input) != 0)
        throw InputError(std::string("-i -: standard input cannot be read: ") + std::strerror(errno));
    if (isatty(0))
        throw InputError("-i -: standard input is a terminal; pipe a movie into it (ffmpeg ... -f nut - | "
                         "ornavel render -i - ...)");
    if (!S_ISREG(input.st_mode))
        return std::nullopt;
    const std::string own = "/proc/self/fd/0";
    std::error_code error;
    const std::filesystem::path named = std::filesystem::read_symlink(own, error);
    struct stat found { };
    if (!error && stat(named.c_str(), &found) == 0 && found.st_dev == input.st_dev
        && found.st_ino == input.st_ino)
        return named.string();
    // Deleted or moved: a child opens it through this process.
    return "/proc/" + std::to_string(getpid()) + "/fd/0";
}

InputKind ClassifyInput(const std::string& path)
{
    std::error_code error;
    if (path.empty())
        return InputKind::TestPattern;
    if (path == "-") {
        const std::optional<std::string> file = StandardInputFile();
        return file ? ClassifyInput(*file) : InputKind::Piped;
    }
    if (!std::filesystem::exists(path, error)) {
        if (MovieContainerOf(path).empty() && FindFrameNumberPlace(path, "input"))
            return InputKind::Sequence;
        return InputKind::Still; // the image reader says what is wrong
    }
    // A folder, pipe or device is never opened by the readers (a pipe would
    // hold them forever): the image reader says what it is.
    if (!std::filesystem::is_regular_file(path, error))
        return InputKind::Still;
    if (IsPlainMovie(path)) {
        // What the image library would say of the name is known without it.
        RequireSoundStructure(path);
        return InputKind::Movie;
    }
    if (IsAnimatedImage(path))
        return InputKind::Animation;
    if (ReadsAsImage(path))
        return InputKind::Still;
    return InputKind::MovieOrStill;
}

} // namespace ornavel::cli
