#include "FrameSource.h"

#include "CliError.h"
#include "ImageFile.h"
#include "ImageFileAnimation.h"
#include "ImageFileStructure.h"
#include "OutputName.h"
#include "TestPattern.h"
#include "WorldConversion.h"

#include <cstdio>
#include <filesystem>
#include <limits>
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

    std::string Range(int32_t first, int32_t last)
    {
        return std::to_string(first) + "-" + std::to_string(last);
    }

    // frames as hours, minutes and seconds at the rate.
    std::string Duration(int64_t frames, int32_t num, uint32_t den)
    {
        const int64_t seconds = frames * int64_t(den) / num;
        char text[32];
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
        return text;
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

std::unique_ptr<FrameSource> OpenFrameSource(const RenderOptions& options, bool rendering)
{
    const std::string& path = options.inputPath;
    std::error_code error;
    if (path.empty()) {
        RefuseLayer(options.layer, "the built-in test pattern");
        return OpenStill(path, {});
    }
    if (!std::filesystem::exists(path, error)) {
        if (ClassifyOutput(path).kind == OutputKind::Sequence)
            return OpenSequence(path, options.layer);
        return OpenStill(path, { options.layer }); // the image reader says what is wrong
    }
    std::optional<FirstRead> first;
    if (rendering)
        first = FirstRead { options.framesGiven ? options.firstFrame : 0, options.depth };
    // A folder, pipe or device is never opened by the readers (a pipe would
    // hold them forever): the image reader says what it is.
    if (!std::filesystem::is_regular_file(path, error))
        return OpenStill(path, { options.layer });
    const std::string movie = "the movie \"" + path + "\"";
    if (IsPlainMovie(path)) {
        // What the image library would say of the name is known without it.
        RequireSoundStructure(path);
        RefuseLayer(options.layer, movie);
        return OpenMovie(path, first);
    }
    if (IsAnimatedImage(path)) {
        RefuseLayer(options.layer, "the animation \"" + path + "\"");
        return OpenAnimation(path, first);
    }
    if (ReadsAsImage(path))
        return OpenStill(path, { options.layer });
    std::unique_ptr<FrameSource> source;
    try {
        source = OpenMovie(path, first);
    } catch (const InputError&) {
        if (HasImageExtension(path))
            return OpenStill(path, { options.layer });
        throw;
    }
    RefuseLayer(options.layer, movie);
    return source;
}

void ApplySourceDefaults(const SourceInfo& info, RenderOptions& options)
{
    if (!options.depth)
        options.depth = info.depth;
    if (info.still)
        return;
    if (!options.framesGiven) {
        // One image out of a movie is its first frame.
        options.firstFrame = info.firstFrame;
        options.lastFrame = ClassifyOutput(options.outputPath).kind == OutputKind::Image ? info.firstFrame
                                                                                         : info.lastFrame();
    } else if (options.firstFrame < info.firstFrame || options.lastFrame > info.lastFrame()) {
        const std::string asked = options.firstFrame == options.lastFrame
            ? "--frame " + std::to_string(options.firstFrame)
            : "--frames " + Range(options.firstFrame, options.lastFrame);
        throw InputError(
            asked + ": \"" + info.path + "\" holds frames " + Range(info.firstFrame, info.lastFrame()));
    }
    for (const auto& [first, last] : info.missingFrames) {
        if (last < options.firstFrame || first > options.lastFrame)
            continue;
        const int32_t frame = std::max(first, options.firstFrame);
        throw InputError("frame " + std::to_string(frame) + " of the sequence \"" + info.path
            + "\" is missing: there is no \"" + FramePath(ClassifyOutput(info.path), frame) + "\"");
    }

    minihost::RenderSettings& settings = options.settings;
    if (!options.fpsGiven && info.rateNum > 0) {
        settings.fpsNum = info.rateNum;
        settings.fpsDen = info.rateDen;
    }
    if (!options.pixelAspectGiven) {
        settings.pixelAspectNum = info.aspectNum;
        settings.pixelAspectDen = info.aspectDen;
    }
    const minihost::TimeBase time = minihost::MakeTimeBase(settings.fpsNum, settings.fpsDen);
    const int32_t limit = std::numeric_limits<int32_t>::max() / time.step;
    if (options.lastFrame > limit)
        throw InputError("\"" + info.path + "\" runs to frame " + std::to_string(options.lastFrame)
            + ", past the host's time range: at " + std::to_string(settings.fpsNum) + "/"
            + std::to_string(settings.fpsDen) + " fps it reaches frame " + std::to_string(limit) + " ("
            + Duration(int64_t(limit) + 1, settings.fpsNum, settings.fpsDen)
            + "); render a part with --frames");
}

} // namespace ornavel::cli
