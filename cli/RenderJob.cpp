/*
 * Turns one set of render options into an image, a numbered sequence or a movie. The module, the
 * output name and the input are opened first, the options are completed from the input, and the
 * combination is checked before an output name is reserved. From then on a frame is read from the
 * source at the chosen depth, rendered by the one host and handed to the writer. Errors of the
 * host library are rethrown on the way as this program's own types.
 */
#include "RenderJob.h"

#include "CliError.h"
#include "FrameSource.h"
#include "ImageFile.h"
#include "ModuleLoading.h"
#include "MovieWriter.h"
#include "OutputName.h"
#include "ProgressBar.h"

#include <limits>
#include <string>

namespace ornavel::cli {

namespace {
    // What the host would refuse only at the first frame, refused before
    // anything is rendered or written.
    void CheckRenderable(const RenderOptions& options, const minihost::Module& module,
        const SourceInfo& input, const OutputName& output)
    {
        if (output.kind == OutputKind::Image && options.lastFrame > options.firstFrame)
            throw InputError("--frames: \"" + options.outputPath
                + "\" is one image; name a sequence (with %04d or #) or a movie (.mp4, .mov, .webm)");
        const minihost::RenderSettings& settings = options.settings;
        // Integer division drops the remainder, so an input 3 pixels wide at a factor of 4 comes
        // out 0 wide. The movie format below relies on the same quotients being at least 1.
        if (input.width / settings.downsampleX < 1 || input.height / settings.downsampleY < 1)
            throw InputError("--downsample: the " + std::to_string(input.width) + "x"
                + std::to_string(input.height) + " input has no pixels left at this factor");
        try {
            module.Validate(options.params);
            const minihost::TimeBase time = minihost::MakeTimeBase(settings.fpsNum, settings.fpsDen);
            // Dividing the limit keeps the check itself from overflowing, as frame times step
            // could. With a step of 100 the last frame allowed is 21474836.
            if (options.lastFrame > std::numeric_limits<int32_t>::max() / time.step)
                throw InputError("frame " + std::to_string(options.lastFrame)
                    + " lies beyond the host's time range at this frame rate");
        } catch (const minihost::InputError& error) {
            throw InputError(error.what());
        }
    }

    // One frame through the host; its errors in the renderer's terms.
    minihost::HostWorld RenderFrame(
        minihost::Host& host, const minihost::HostWorld& input, int32_t frame, const RenderOptions& options)
    {
        try {
            return host.Render(input, frame, options.settings, options.params);
        } catch (const minihost::InputError& error) {
            throw InputError(error.what());
        } catch (const minihost::RenderError& error) {
            // The frame number is passed along with the module's code, so the report tells where
            // in the range it failed.
            throw ModuleFailure("frame " + std::to_string(frame), error.code);
        }
    }
} // namespace

void RunRender(const RenderOptions& asked)
{
    const minihost::Module module = LoadModule(asked.pluginPath);
    const OutputName output = ClassifyOutput(asked.outputPath);
    const std::unique_ptr<FrameSource> source = OpenFrameSource(asked);
    RenderOptions options = asked;
    ApplySourceDefaults(source->Info(), options);
    // Read without a check, so the depth has to be set by now; the defaults step above is the last
    // that can do it.
    const Depth depth = *options.depth;
    CheckRenderable(options, module, source->Info(), output);

    minihost::Host host(module);
    // Both ends count, so 10 to 12 is 3 frames. Widened first, because 0 to 2147483647 is one more
    // than 32 bits hold.
    const int64_t frameCount = int64_t(options.lastFrame) - options.firstFrame + 1;
    switch (output.kind) {
    case OutputKind::Image: {
        // Reserved before rendering, so an unwritable folder is reported at once.
        PendingFile file(output.path);
        WriteImageFile(
            file, RenderFrame(host, source->Read(options.firstFrame, depth), options.firstFrame, options));
        return;
    }
    case OutputKind::Sequence: {
        ProgressBar progress(frameCount, !options.quiet && frameCount > 1);
        // The end is tested after the work, so a last frame of 2147483647 is never incremented.
        // This needs lastFrame not to lie before firstFrame.
        for (int32_t frame = options.firstFrame;; ++frame) {
            PendingFile file(FramePath(output, frame));
            WriteImageFile(file, RenderFrame(host, source->Read(frame, depth), frame, options));
            progress.FrameDone();
            if (frame == options.lastFrame)
                return;
        }
    }
    case OutputKind::Movie: {
        const minihost::RenderSettings& settings = options.settings;
        const MovieFormat format { output.container, source->Info().width / settings.downsampleX,
            source->Info().height / settings.downsampleY, settings.fpsNum, int32_t(settings.fpsDen) };
        // Declared before the writer, which keeps a reference to it: on an exception the writer
        // goes first and stops ffmpeg, then the temporary file is removed.
        PendingFile file(output.path);
        MovieWriter movie(file, format, depth);
        ProgressBar progress(frameCount, !options.quiet);
        for (int32_t frame = options.firstFrame;; ++frame) {
            movie.WriteFrame(RenderFrame(host, source->Read(frame, depth), frame, options));
            progress.FrameDone();
            if (frame == options.lastFrame)
                break;
        }
        movie.Finish();
        return;
    }
    }
}

} // namespace ornavel::cli
