/*
 * Opens the render's input as a source of frames and fills in the options the user left open from
 * what that source reports. A still is decoded once on opening and converted on the first Read.
 * ApplySourceDefaults needs the SourceInfo, so the source is opened before it runs.
 */
#include "FrameSource.h"

#include "CliError.h"
#include "ImageFile.h"
#include "TestPattern.h"
#include "WorldConversion.h"

#include <string>

namespace ornavel::cli {

namespace {
    // One picture for every frame number: converted to the render depth once
    // and handed out as copies.
    class StillSource final : public FrameSource {
    public:
        StillSource(SourceInfo info, FileImage image)
            : FrameSource(std::move(info))
            , image_(std::move(image))
        {
        }

        minihost::HostWorld Read(int32_t, Depth depth) override
        {
            // The flag covers the first call, when the empty world's depth may already equal the
            // one asked for. A later change of depth converts again from the kept image, not from
            // the last world.
            if (!converted_ || world_.depth() != depth) {
                world_ = FileToWorld(image_, depth);
                converted_ = true;
            }
            return world_;
        }

    private:
        FileImage image_;
        minihost::HostWorld world_;
        bool converted_ = false;
    };

    std::unique_ptr<FrameSource> OpenStill(const std::string& path, const ImageReadChoices& choices)
    {
        FileImage image = path.empty() ? MakeTestPattern() : ReadImageFile(path, choices);
        // The info is taken from the image before the image is moved into the source.
        SourceInfo info;
        info.path = path;
        info.still = true;
        info.width = image.width;
        info.height = image.height;
        info.depth = image.depth();
        return std::make_unique<StillSource>(std::move(info), std::move(image));
    }
} // namespace

std::unique_ptr<FrameSource> OpenFrameSource(const RenderOptions& options)
{
    return OpenStill(options.inputPath, { options.layer });
}

// Only the depth is taken from a still; its frame range, rate and pixel aspect stay as the options
// have them.
void ApplySourceDefaults(const SourceInfo& info, RenderOptions& options)
{
    if (!options.depth)
        options.depth = info.depth;
    if (info.still)
        return;
    // Without a given range the whole source is rendered. A given one must lie inside it: 5-12 of
    // a source holding 1-10 is refused, not cut short.
    if (!options.framesGiven) {
        options.firstFrame = info.firstFrame;
        options.lastFrame = info.lastFrame();
    } else if (options.firstFrame < info.firstFrame || options.lastFrame > info.lastFrame()) {
        const std::string asked = options.firstFrame == options.lastFrame
            ? "--frame " + std::to_string(options.firstFrame)
            : "--frames " + std::to_string(options.firstFrame) + "-" + std::to_string(options.lastFrame);
        throw InputError(asked + ": \"" + info.path + "\" holds frames " + std::to_string(info.firstFrame)
            + "-" + std::to_string(info.lastFrame()));
    }
    minihost::RenderSettings& settings = options.settings;
    // A source whose rate is 0 leaves the rate in the settings alone.
    if (!options.fpsGiven && info.rateNum > 0) {
        settings.fpsNum = info.rateNum;
        settings.fpsDen = info.rateDen;
    }
    if (!options.pixelAspectGiven) {
        settings.pixelAspectNum = info.aspectNum;
        settings.pixelAspectDen = info.aspectDen;
    }
}

} // namespace ornavel::cli
