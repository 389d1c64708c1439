/*
 * Sorts an output name by the first test that fits: standard output, movie extension, frame number
 * place, else a single image.
 */
#include "OutputName.h"

#include "FileNaming.h"

namespace ornavel::cli {

OutputName ClassifyOutput(const std::string& path)
{
    OutputName name;
    name.path = path;
    if (path == "-") {
        name.kind = OutputKind::Movie;
        name.toStdout = true;
        return name;
    }
    // Comes before the number place, so "a%04d.mp4" is one movie, not a sequence.
    name.container = MovieContainerOf(path);
    if (!name.container.empty()) {
        name.kind = OutputKind::Movie;
        return name;
    }
    const std::optional<SequenceName> sequence = FindFrameNumberPlace(path, "output");
    if (!sequence)
        return name;
    name.kind = OutputKind::Sequence;
    name.prefix = sequence->prefix;
    name.suffix = sequence->suffix;
    name.digits = sequence->digits;
    return name;
}

std::string FramePath(const OutputName& name, int32_t frame)
{
    // Calls the overload for SequenceName, not itself.
    return FramePath(SequenceName { name.prefix, name.suffix, name.digits }, frame);
}

} // namespace ornavel::cli
