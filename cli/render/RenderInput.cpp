/*
 * Settles what a render takes from its input before any frame is processed. One function opens the
 * source; the other takes that source's SourceInfo and writes into the caller's options, filling
 * only what the user left open and throwing InputError for ranges the input cannot supply.
 * PrepareRender calls them in that order on its own copy of the options, and its later checks and
 * encoder choice read the completed values.
 */
#include "RenderInput.h"

#include "CliError.h"
#include "FileNaming.h"
#include "OutputName.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace ornavel::cli {

namespace {
    std::string Range(int32_t first, int32_t last)
    {
        return std::to_string(first) + "-" + std::to_string(last);
    }

    // frames as hours, minutes and seconds at the rate.
    std::string Duration(int64_t frames, int32_t num, uint32_t den)
    {
        // Multiplied in 64 bits before dividing, and part seconds are dropped: 90000 frames at
        // 24/1 give 3750 seconds, shown as 1:02:30.
        const int64_t seconds = frames * int64_t(den) / num;
        char text[32];
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
        return text;
    }
} // namespace

std::unique_ptr<FrameSource> OpenFrameSource(const RenderOptions& options, bool rendering)
{
    std::optional<FirstRead> first;
    // Left empty when not rendering, so that OpenInput is told of no first read.
    if (rendering)
        first = FirstRead { options.framesGiven ? options.firstFrame : 0, options.depth };
    return OpenInput(options.inputPath, options.layer, first, options.deinterlace, options.inputIndex);
}

void ApplySourceDefaults(const SourceInfo& info, RenderOptions& options)
{
    // Comes before the return for stills, because RunRender dereferences the depth for every kind
    // of input.
    if (!options.depth)
        options.depth = info.depth;
    // A still keeps the frames, rate and pixel aspect already in the options; CheckRenderable
    // tests its time range later.
    if (info.still)
        return;
    if (info.streamed && options.frameOption && options.firstFrame > 0)
        throw InputError("--frame " + std::to_string(options.firstFrame)
            + ": a movie on standard input is read once, in order, and cannot be sought; --frames "
            + Range(options.firstFrame, options.firstFrame)
            + " decodes and drops the frames before it, or name the movie's file with -i");
    if (!options.framesGiven) {
        // One image out of a movie is its first frame.
        options.firstFrame = info.firstFrame;
        // An image output gets a range of one frame, which CheckRenderable requires of it.
        options.lastFrame = ClassifyOutput(options.outputPath).kind == OutputKind::Image ? info.firstFrame
                                                                                         : info.lastFrame();
    } else if (options.firstFrame < info.firstFrame || options.lastFrame > info.lastFrame()) {
        const std::string asked = options.firstFrame == options.lastFrame
            ? "--frame " + std::to_string(options.firstFrame)
            : "--frames " + Range(options.firstFrame, options.lastFrame);
        throw InputError(
            asked + ": \"" + info.path + "\" holds frames " + Range(info.firstFrame, info.lastFrame()));
    }
    // Both ends of a gap are inclusive. With 10-20 missing and 15-30 asked for, frame 15 is the
    // one reported.
    for (const auto& [first, last] : info.missingFrames) {
        if (last < options.firstFrame || first > options.lastFrame)
            continue;
        const int32_t frame = std::max(first, options.firstFrame);
        throw InputError("frame " + std::to_string(frame) + " of the sequence \"" + info.path
            + "\" is missing: there is no \""
            + FramePath(FindFrameNumberPlace(info.path, "input").value(), frame) + "\"");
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
    // The last frame whose time, frame times step, still fits in 32 bits. It depends on the frame
    // rate, so the rate must be settled first.
    const int32_t limit = std::numeric_limits<int32_t>::max() / time.step;
    // A movie on a pipe is rendered to its end, which is found there, or to
    // the end of the host's time range.
    if (info.streamed && !options.framesGiven)
        options.lastFrame = std::min(options.lastFrame, limit);
    if (options.lastFrame > limit)
        throw InputError("\"" + info.path + "\" runs to frame " + std::to_string(options.lastFrame)
            + ", past the host's time range: at " + std::to_string(settings.fpsNum) + "/"
            + std::to_string(settings.fpsDen) + " fps it reaches frame " + std::to_string(limit) + " ("
            + Duration(int64_t(limit) + 1, settings.fpsNum, settings.fpsDen)
            + "); render a part with --frames");
}

} // namespace ornavel::cli
