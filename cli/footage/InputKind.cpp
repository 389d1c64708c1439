#include "InputKind.h"

#include "FileNaming.h"
#include "ImageFile.h"
#include "ImageFileAnimation.h"
#include "ImageFileStructure.h"

#include <filesystem>

namespace ornavel::cli {

InputKind ClassifyInput(const std::string& path)
{
    std::error_code error;
    if (path.empty())
        return InputKind::TestPattern;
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
