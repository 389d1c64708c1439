#include "FrameSource.h"

#include "CliError.h"
#include "ImageFile.h"
#include "ImageFileAnimation.h"
#include "InputKind.h"
#include "TestPattern.h"
#include "WorldConversion.h"

#include <string>

namespace ornavel::cli {

namespace {
    // One picture for every frame number, converted to the render depth at
    // each read.
    class StillSource final : public FrameSource {
    public:
        StillSource(SourceInfo info, FileImage image)
            : FrameSource(std::move(info))
            , image_(std::move(image))
        {
        }

        // Converted afresh for each frame, which costs about what a copy
        // would: a converted world kept beside the picture would hold one
        // frame's memory more than the render needs.
        minihost::HostWorld Read(int32_t, Depth depth) override { return FileToWorld(image_, depth); }

    private:
        FileImage image_;
    };

    std::unique_ptr<FrameSource> OpenStill(const std::string& path, const ImageReadChoices& choices)
    {
        FileImage image = path.empty() ? MakeTestPattern() : ReadImageFile(path, choices);
        SourceInfo info;
        info.path = path;
        info.still = true;
        info.width = image.width;
        info.height = image.height;
        info.depth = image.depth();
        info.alpha = image.alpha; // the channels read, not a guess from their count
        info.layers = image.layers;
        if (image.orientation != 1)
            info.note = std::string("turned upright by its EXIF orientation ")
                + std::to_string(image.orientation) + ": the stored picture is "
                + OrientationName(image.orientation) + " for display";
        return std::make_unique<StillSource>(std::move(info), std::move(image));
    }

    // An animated GIF or PNG is a movie to ffmpeg, which decodes its frames,
    // their times and its transparency (the image library would read only
    // the first frame, or refuse it). Its blocks hold or announce a second
    // image, so one frame alone means ffmpeg could not read what follows
    // the first.
    // A file without its format's end is most likely cut short: ffmpeg reads
    // the frames before the cut, which are rendered, and the renderer says
    // so.
    std::unique_ptr<FrameSource> OpenAnimation(const std::string& path, const std::optional<FirstRead>& first)
    {
        std::unique_ptr<FrameSource> movie = OpenMovie(path, first);
        const int32_t frames = movie->Info().frameCount;
        if (frames < 2)
            throw InputError("cannot use the animation \"" + path
                + "\": ffmpeg reads only its first frame (is the file cut short or damaged?)");
        if (!EndsWhole(path))
            movie->AddNote("\"" + path + "\" does not end as its format's files do (is it cut short?): the "
                + std::to_string(frames) + " frames ffmpeg reads of it are rendered");
        return movie;
    }

    // Only image files have layers: a layer asked of a movie or of the test
    // pattern would otherwise be passed over without a word.
    void RefuseLayer(const std::string& layer, const std::string& what)
    {
        if (!layer.empty())
            throw InputError(
                "--layer: " + what + " has no layers; only image files (EXR, TIFF, ...) have them");
    }
} // namespace

bool IsMissing(const SourceInfo& info, int32_t frame)
{
    for (const auto& [first, last] : info.missingFrames)
        if (frame >= first && frame <= last)
            return true;
    return false;
}

std::unique_ptr<FrameSource> OpenInput(const std::string& path, const std::string& layer,
    const std::optional<FirstRead>& first, bool deinterlace, const std::string& savedIndex)
{
    if (path == "-")
        if (const std::optional<std::string> file = StandardInputFile())
            return OpenInput(*file, layer, first, deinterlace);
    const std::string movie = "the movie \"" + path + "\"";
    switch (ClassifyInput(path)) {
    case InputKind::TestPattern:
        RefuseLayer(layer, "the built-in test pattern");
        return OpenStill(path, {});
    case InputKind::Sequence:
        return OpenSequence(path, layer);
    case InputKind::Still:
        return OpenStill(path, { layer });
    case InputKind::Movie:
        RefuseLayer(layer, movie);
        return OpenMovie(path, first, deinterlace, savedIndex);
    case InputKind::Animation:
        RefuseLayer(layer, "the animation \"" + path + "\"");
        return OpenAnimation(path, first);
    case InputKind::Piped:
        RefuseLayer(layer, "the movie on standard input");
        return OpenPipedMovie(deinterlace);
    case InputKind::MovieOrStill:
        break;
    }
    std::unique_ptr<FrameSource> source;
    try {
        source = OpenMovie(path, first, deinterlace, savedIndex);
    } catch (const InputError&) {
        if (HasImageExtension(path))
            return OpenStill(path, { layer });
        throw;
    }
    RefuseLayer(layer, movie);
    return source;
}

} // namespace ornavel::cli
