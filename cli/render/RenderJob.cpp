#include "RenderJob.h"

#include "CliError.h"
#include "FileNaming.h"
#include "FramePipeline.h"
#include "FrameSource.h"
#include "ImageFile.h"
#include "LeftoverFiles.h"
#include "ModuleLoading.h"
#include "MovieWriter.h"
#include "OutputLock.h"
#include "OutputName.h"
#include "PngWriter.h"
#include "ProgressBar.h"
#include "RenderInput.h"
#include "StreamTags.h"
#include "TextHelpers.h"
#include "Timecode.h"
#include "VideoCodecs.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <malloc.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ornavel::cli {

namespace {
    // Whether the name's extension is one movies are read from (.flv, .mpg,
    // .3gp, ...), whatever the file holds.
    bool NamesMovieContainer(const std::string& path)
    {
        const std::string extension = LowerExtension(path);
        if (extension.size() < 2)
            return false;
        for (const char* movie : kMovieExtensions)
            if (extension.compare(1, std::string::npos, movie) == 0)
                return true;
        for (const SignedMovieExtension& movie : kSignedMovieExtensions)
            if (extension.compare(1, std::string::npos, movie.extension) == 0)
                return true;
        return false;
    }

    // What the host would refuse only at the first frame, refused before
    // anything is rendered or written.
    void CheckRenderable(const RenderOptions& options, const minihost::Module& module,
        const SourceInfo& input, const OutputName& output)
    {
        std::string movies(1, '.');
        movies += MovieContainerList(", .");
        if (output.kind == OutputKind::Image && NamesMovieContainer(options.outputPath))
            throw InputError("-o: \"" + options.outputPath
                + "\" names a movie container the renderer does not write; it writes movies as " + movies
                + ", the containers whose codecs and audio it knows how to fill");
        if (output.kind == OutputKind::Image && options.lastFrame > options.firstFrame)
            throw InputError("--frames: \"" + options.outputPath
                + "\" is one image; name a sequence (with %04d or #) or a movie (" + movies + ")");
        const minihost::RenderSettings& settings = options.settings;
        if (input.width / settings.downsampleX < 1 || input.height / settings.downsampleY < 1)
            throw InputError("--downsample: the " + std::to_string(input.width) + "x"
                + std::to_string(input.height) + " input has no pixels left at this factor");
        module.Validate(options.params);
        const minihost::TimeBase time = minihost::MakeTimeBase(settings.fpsNum, settings.fpsDen);
        if (options.lastFrame > std::numeric_limits<int32_t>::max() / time.step)
            throw InputError("frame " + std::to_string(options.lastFrame)
                + " lies beyond the host's time range at this frame rate");
    }

    using FileIdentity = std::pair<dev_t, ino_t>;

    std::optional<FileIdentity> IdentityOf(const std::string& path)
    {
        struct stat status { };
        if (::stat(path.c_str(), &status) != 0)
            return std::nullopt;
        return FileIdentity { status.st_dev, status.st_ino };
    }

    // A render never writes over a file it reads: the finished output would
    // replace the movie, the picture or a frame of the sequence it came from,
    // and the footage would be lost. Files are compared by identity, so another
    // spelling of the same path, a hard link or a symbolic link is caught too.
    void RefuseOutputOverInput(const SourceInfo& input, const OutputName& output, int32_t first, int32_t last)
    {
        if (input.path.empty() || input.streamed || output.toStdout)
            return; // the built-in test pattern, or pipes
        std::map<FileIdentity, std::string> read; // what each input file is
        if (input.sequence) {
            const SequenceName frames = FindFrameNumberPlace(input.path, "input").value();
            for (int32_t frame = first; frame <= last; ++frame)
                if (const auto identity = IdentityOf(FramePath(frames, frame)))
                    read.emplace(*identity, "frame " + std::to_string(frame) + " of the input");
        } else if (const auto identity = IdentityOf(input.path)) {
            read.emplace(*identity, "the input");
        }
        const auto refuseIfRead = [&](const std::string& path) {
            const auto identity = IdentityOf(path);
            if (!identity)
                return;
            if (const auto found = read.find(*identity); found != read.end())
                throw InputError("-o: \"" + path + "\" is " + found->second + " \"" + input.path
                    + "\"; the render would replace it; name another output");
        };
        if (output.kind == OutputKind::Sequence) {
            for (int32_t frame = first; frame <= last; ++frame)
                refuseIfRead(FramePath(output, frame));
        } else {
            refuseIfRead(output.path);
        }
    }

    // The input's audio under the rendered frames: from the own time of the
    // input frame the render starts at (where the frames carry no times, its
    // place at the input rate), as long as the rendered frames last at the
    // output rate. None for --no-audio, a still or a sequence.
    AudioCut CutAudio(const SourceInfo& input, const RenderOptions& options)
    {
        AudioCut cut;
        if (!options.audio || input.still || input.audio.empty() || input.streamed)
            return cut;
        const minihost::RenderSettings& settings = options.settings;
        const double inputFrameSeconds = input.rateNum > 0
            ? double(input.rateDen) / double(input.rateNum)
            : double(settings.fpsDen) / double(settings.fpsNum);
        cut.path = input.path;
        const size_t first = size_t(options.firstFrame - input.firstFrame);
        cut.startSeconds = first < input.frameSeconds.size()
            ? input.frameSeconds[first]
            : input.startSeconds + double(first) * inputFrameSeconds;
        cut.seconds = double(int64_t(options.lastFrame) - options.firstFrame + 1) * double(settings.fpsDen)
            / double(settings.fpsNum);
        cut.streams = input.audio;
        return cut;
    }

    // --fps other than the input's rate plays the pictures faster or slower;
    // the sound keeps its own speed, so the renderer says what it does with
    // it. A variable-rate input's note then names the rate --fps gives, not
    // the average.
    void NoteSoundAtAnotherRate(FrameSource& source, const RenderOptions& options)
    {
        const SourceInfo& input = source.Info();
        const minihost::RenderSettings& settings = options.settings;
        if (options.fpsGiven && input.variableRate)
            source.ReplaceInNote(RenderedAtItsAverage(input.rateNum, input.rateDen),
                "it is rendered at --fps " + std::to_string(settings.fpsNum) + "/"
                    + std::to_string(settings.fpsDen) + " (its average is " + std::to_string(input.rateNum)
                    + "/" + std::to_string(input.rateDen) + " fps)");
        if (!options.fpsGiven || !options.audio || input.still || input.audio.empty() || input.streamed
            || input.rateNum <= 0
            || int64_t(settings.fpsNum) * input.rateDen == int64_t(input.rateNum) * settings.fpsDen)
            return;
        source.AddNote("--fps " + std::to_string(settings.fpsNum) + "/" + std::to_string(settings.fpsDen)
            + " is not the input's " + std::to_string(input.rateNum) + "/" + std::to_string(input.rateDen)
            + " fps: the pictures play at --fps and the sound at its own speed, from the first frame's time "
              "for as long as the rendered frames last, so the two drift apart");
    }
} // namespace

namespace {
    MovieColour ColourOf(const ColourTags& tags)
    {
        return { tags.primaries, tags.transfer, tags.matrix, tags.range, tags.hdr };
    }

    // The colour an image output of a PQ, HLG or BT.2020 input is written
    // with (PNG names it, EXR its primaries); other inputs leave it untagged.
    ImageColour OutputImageColour(const PreparedRender& render)
    {
        if (render.output.kind == OutputKind::Movie)
            return {};
        return ImageColourFor(ColourOf(render.source->Info().colour));
    }

    // The timecode of the first rendered frame: the input's, counted on by
    // the frames before it at the input's rate. Empty, with a note, when the
    // output counts frames at another whole rate than the input.
    std::string FirstTimecode(const SourceInfo& input, const RenderOptions& options, std::string& note)
    {
        if (input.timecode.empty())
            return "";
        const minihost::RenderSettings& settings = options.settings;
        const auto whole = [](int64_t num, int64_t den) { return (2 * num + den) / (2 * den); };
        if (whole(settings.fpsNum, settings.fpsDen) != whole(input.rateNum, input.rateDen)) {
            note = "the timecode of " + InputName(input.path) + " (" + input.timecode
                + ") is not carried: the movie counts frames at another rate";
            return "";
        }
        return TimecodeAfter(
            input.timecode, int64_t(options.firstFrame) - input.firstFrame, input.rateNum, input.rateDen);
    }

    // Whether the movie keeps each frame's own time: a variable-rate input,
    // no --fps, and a container that holds the times.
    bool KeepsFrameTimes(const PreparedRender& render)
    {
        const SourceInfo& input = render.source->Info();
        return render.output.kind == OutputKind::Movie && input.variableRate && !render.options.fpsGiven
            && render.encoding.keepsFrameTimes && !input.frameTicks.empty();
    }

    // The times of the rendered frames from the first, in the input's
    // ticks, and the last one's duration: up to the next input frame, or
    // one frame at the average rate after the input's last.
    FrameTimes FrameTimesOf(const SourceInfo& input, const RenderOptions& options)
    {
        FrameTimes times { input.tickNum, input.tickDen, {}, 1 };
        const size_t first = size_t(options.firstFrame - input.firstFrame);
        const size_t last = size_t(options.lastFrame - input.firstFrame);
        const std::vector<int64_t>& ticks = input.frameTicks;
        for (size_t frame = first; frame <= last; ++frame) {
            const int64_t own = ticks[frame] - ticks[first];
            // A time no later than the one before (a damaged file) would
            // stop the muxer: one tick later instead.
            times.pts.push_back(times.pts.empty() ? own : std::max(own, times.pts.back() + 1));
        }
        if (last + 1 < ticks.size()) {
            times.lastDuration = std::max<int64_t>(1, ticks[last + 1] - ticks[last]);
        } else if (input.rateNum <= 0) {
            times.lastDuration = std::max<int64_t>(1, last > 0 ? ticks[last] - ticks[last - 1] : 1);
        } else {
            const long double step = static_cast<long double>(input.tickDen) * input.rateDen
                / (static_cast<long double>(input.tickNum) * input.rateNum);
            times.lastDuration = std::max<int64_t>(1, std::llroundl(step));
        }
        return times;
    }

    // What a variable-rate input's note says once the output is known: the
    // frames keep their times, or they are rendered at the average and what
    // becomes of the sound then. --fps has said its own already.
    void NoteHowFramesAreTimed(PreparedRender& render)
    {
        const SourceInfo& input = render.source->Info();
        if (!input.variableRate || render.options.fpsGiven)
            return;
        const std::string said
            = RenderedAtItsAverage(input.rateNum, input.rateDen) + kWithSoundFromFirstFrame;
        if (render.output.kind != OutputKind::Movie)
            render.source->ReplaceInNote(
                said, "its frames are written as numbered images, which keep no times and no sound");
        else if (KeepsFrameTimes(render))
            render.source->ReplaceInNote(
                said, "each frame keeps its own time in the movie, and the sound stays under its pictures");
        else
            render.source->ReplaceInNote(said,
                RenderedAtItsAverage(input.rateNum, input.rateDen) + ": ." + render.encoding.container
                    + " holds one rate, so the sound, laid from the first frame's own time, drifts from the "
                      "pictures by as much as the input's pace varies ("
                    + FrameTimesContainerList(", ") + " keep each frame's time)");
    }

    // What the movie makes of the input's colour, fields and size, in notes
    // said before rendering.
    void NoteWhatTheMovieMakes(PreparedRender& render)
    {
        FrameSource& source = *render.source;
        const SourceInfo& input = source.Info();
        const RenderOptions& options = render.options;
        if (options.deinterlace && !input.still && !input.deinterlaced)
            source.AddNote("--deinterlace: " + InputName(input.path)
                + " is not interlaced; its frames are read as they are");
        if (input.fields != FieldOrder::Progressive) {
            const std::string order = FieldOrderName(input.fields);
            source.AddNote(input.deinterlaced ? InputName(input.path) + " is interlaced (" + order
                        + "): each frame is deinterlaced by bwdif, one frame for each, and the movie is "
                          "progressive"
                                              : InputName(input.path) + " is interlaced (" + order
                        + "): its frames are rendered with both fields woven together, and a movie keeps the "
                          "field order; --deinterlace makes each frame whole first");
        }
        if (render.output.kind != OutputKind::Movie) {
            // Images hold the input's code values; PNG files name their
            // colour (cICP), other formats carry no colour tags.
            if (CarriesOwnColour(ColourOf(input.colour))) {
                const std::string range = DynamicRangeName(ColourOf(input.colour));
                const bool wide = range == "wide gamut";
                const std::string shown = wide ? "dull colours" : "them washed out";
                const std::string what = InputName(input.path) + " is "
                    + (wide ? range : "HDR (" + range + ")") + " with " + input.colour.primaries
                    + " primaries; ";
                const ImageColour colour = OutputImageColour(render);
                if (colour.tagged() && IsPngName(render.output.path))
                    source.AddNote(what + "the PNG names them in its cICP chunk"
                        + (input.colour.hdr.empty() ? "" : ", with its HDR10 metadata in mDCV and cLLi")
                        + ", which browsers read; a viewer that ignores it reads the code values as sRGB and "
                          "shows "
                        + shown);
                else if (colour.tagged() && LowerExtension(render.output.path) == ".exr"
                    && ChromaticitiesOf(colour.primaries))
                    source.AddNote(what
                        + "the EXR names its primaries (chromaticities) but not its transfer, "
                          "so a viewer that takes its code values as linear light shows them wrongly "
                          "(a movie or a PNG keeps the transfer too)");
                else
                    source.AddNote(what + "an image holds its code values untagged, so a "
                        + "viewer that reads them as sRGB shows " + shown
                        + " (a movie or a PNG keeps the tags)");
            }
            return;
        }
        if (input.streamed && options.audio && !input.audio.empty())
            source.AddNote(PipedSoundNote());
        const VideoEncoding& encoding = render.encoding;
        if (CarriesOwnColour(ColourOf(input.colour)) && input.depth != Depth::Bits8
            && (encoding.bitsPerSample == 8 || *options.depth == Depth::Bits8)) {
            const std::string range = DynamicRangeName(ColourOf(input.colour));
            source.AddNote(InputName(input.path) + " is "
                + (range == "wide gamut" ? range : "HDR (" + range + ")") + " with " + input.colour.primaries
                + " primaries and more than 8 bits a sample; "
                + EightBitNote(encoding, *options.depth == Depth::Bits8));
        }
        if (const std::string hdr = HdrMetadataNote(encoding); !hdr.empty())
            source.AddNote(InputName(input.path) + " has HDR10 metadata; " + hdr);
        const minihost::RenderSettings& settings = options.settings;
        if (const std::string even
            = EvenSizeNote(encoding, input.width / settings.downsampleX, input.height / settings.downsampleY);
            !even.empty())
            source.AddNote(even);
        std::string timecodeNote;
        FirstTimecode(input, options, timecodeNote);
        if (!timecodeNote.empty())
            source.AddNote(timecodeNote);
    }
} // namespace

namespace {
    // -o - is a movie in the container --format names, one whose muxer
    // never goes back; --format names nothing else.
    void ChooseStreamContainer(const RenderOptions& options, OutputName& output)
    {
        const std::string containers = StreamContainerList(", ");
        if (!output.toStdout) {
            if (!options.format.empty())
                throw InputError("--format: \"" + options.outputPath
                    + "\" names its own container by its extension; --format names the container of a movie "
                      "written to standard output (-o -)");
            return;
        }
        if (options.format.empty())
            throw InputError(
                "-o -: name the container of the movie written to standard output with --format ("
                + containers + ")");
        std::string container = options.format;
        for (char& c : container)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!WritesToPipe(container))
            throw InputError("--format: \"" + options.format
                + "\" is not a container the renderer writes to standard output, which takes a movie in "
                + containers + "; images and sequences are written to files");
        if (options.progressFd == STDOUT_FILENO)
            throw InputError(
                "--progress-fd 1: standard output carries the movie (-o -); name another descriptor");
        if (isatty(STDOUT_FILENO))
            throw InputError("-o -: standard output is a terminal; pipe the movie into a player or a program "
                             "(| ffplay -), or name a file");
        output.container = container;
    }
} // namespace

PreparedRender PrepareRender(const RenderOptions& asked, const minihost::Module& module)
{
    PreparedRender render;
    render.output = ClassifyOutput(asked.outputPath);
    ChooseStreamContainer(asked, render.output);
    render.source = OpenFrameSource(asked, true);
    render.options = asked;
    ApplySourceDefaults(render.source->Info(), render.options);
    NoteSoundAtAnotherRate(*render.source, render.options);
    CheckRenderable(render.options, module, render.source->Info(), render.output);
    RefuseOutputOverInput(
        render.source->Info(), render.output, render.options.firstFrame, render.options.lastFrame);
    if (render.output.kind == OutputKind::Movie)
        render.encoding
            = ChooseVideoEncoding(render.output.container, render.options.encoder, *render.options.depth,
                MovieColourFor(ColourOf(render.source->Info().colour)), render.output.toStdout);
    NoteHowFramesAreTimed(render);
    NoteWhatTheMovieMakes(render);
    return render;
}

MovieFormat MovieFormatOf(const PreparedRender& render)
{
    const minihost::RenderSettings& settings = render.options.settings;
    const SourceInfo& input = render.source->Info();
    // An output pixel covers downsampleX x downsampleY input pixels.
    MovieFormat format { render.encoding, input.width / settings.downsampleX,
        input.height / settings.downsampleY, settings.fpsNum, int32_t(settings.fpsDen),
        CutAudio(input, render.options), int64_t(settings.pixelAspectNum) * settings.downsampleX,
        int64_t(settings.pixelAspectDen) * settings.downsampleY, "", "", {} };
    std::string unused;
    format.timecode = FirstTimecode(input, render.options, unused);
    if (input.fields != FieldOrder::Progressive && !input.deinterlaced)
        format.fields = FieldOrderName(input.fields);
    if (KeepsFrameTimes(render)) {
        format.times = FrameTimesOf(input, render.options);
        // The sound lasts as long as the frames do at their own times.
        if (!format.audio.streams.empty())
            format.audio.seconds = double(format.times.pts.back() + format.times.lastDuration)
                * double(format.times.num) / double(format.times.den);
    }
    return format;
}

namespace {
    // Why the frames will hold transparency, known before the first is
    // rendered: the input's alpha channel, or a region of interest that
    // leaves part of each frame out. Empty when neither says so.
    std::string TransparencyKnownBefore(const PreparedRender& render)
    {
        const SourceInfo& input = render.source->Info();
        if (input.alpha)
            return "the input has an alpha channel";
        const minihost::RenderSettings& settings = render.options.settings;
        if (settings.protocol == minihost::Protocol::Smart && settings.regionOfInterest) {
            const HostRect& roi = *settings.regionOfInterest;
            if (roi.left > 0 || roi.top > 0 || roi.right < input.width / settings.downsampleX
                || roi.bottom < input.height / settings.downsampleY)
                return "the region of interest leaves the rest of each frame transparent";
        }
        return "";
    }

    // Worlds of up to 32 MiB (1080p or 2K) are taken from the heap and their
    // memory kept for the next frame, instead of being mapped afresh and
    // cleared by the kernel page by page at every frame. Renders of larger
    // frames keep the allocator's own choice, which returns a frame's memory
    // at once: there memory counts more than the page clearing.
    constexpr int64_t kKeptFrameBytes = int64_t(32) << 20;

    // While a movie goes to standard output, the movie alone does: the
    // encoder writes on a copy of the descriptor, and descriptor 1 is
    // standard error until the render ends, so that nothing printed by the
    // renderer, the module or a library can fall between its bytes.
    class StandardOutputForMovie {
    public:
        StandardOutputForMovie()
            : movie_(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3))
        {
            if (movie_ < 0)
                throw InputError(
                    std::string("-o -: standard output cannot be used: ") + std::strerror(errno));
            std::cout.flush();
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
        }
        ~StandardOutputForMovie()
        {
            std::cout.flush();
            std::fflush(stdout);
            dup2(movie_, STDOUT_FILENO);
            close(movie_);
        }
        StandardOutputForMovie(const StandardOutputForMovie&) = delete;
        StandardOutputForMovie& operator=(const StandardOutputForMovie&) = delete;

        int movie() const { return movie_; }

    private:
        int movie_;
    };
    void KeepFrameMemory()
    {
        mallopt(M_MMAP_THRESHOLD, int(kKeptFrameBytes));
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
} // namespace

void RunRender(const RenderOptions& asked)
{
    const minihost::Module module = LoadModule(asked.pluginPath);
    const PreparedRender render = PrepareRender(asked, module);
    const RenderOptions& options = render.options;
    const OutputName& output = render.output;
    const std::unique_ptr<FrameSource>& source = render.source;
    const Depth depth = *options.depth;
    // Held to the end of the render: a second render of the same output is
    // refused while this one writes.
    // Standard output has no name to claim.
    std::optional<OutputLock> claim;
    if (!output.toStdout)
        claim.emplace(
            output.path, output.kind == OutputKind::Sequence, options.firstFrame, options.lastFrame);
    if (claim && claim->held())
        RemoveLeftoverFiles(output, options.firstFrame, options.lastFrame);
    if (!source->Info().note.empty() && !options.quiet)
        std::cerr << "ornavel: note: " << source->Info().note << std::endl;

    minihost::Host host(module);
    // A movie on a pipe rendered to its end has as many frames as it turns
    // out to hold: 0, not known.
    const bool toItsEnd = source->Info().streamed && !options.framesGiven;
    const int64_t frameCount = toItsEnd ? 0 : int64_t(options.lastFrame) - options.firstFrame + 1;
    ProgressBar progress(frameCount, !options.quiet && frameCount != 1);
    if (!options.quiet)
        source->SetSay([&progress](const std::string& line) {
            std::cerr << (std::string(progress.Shown() ? "\n" : "") + "ornavel: note: " + line + "\n")
                      << std::flush;
        });
    PipelineStages stages;
    stages.read = [&](int32_t frame) -> std::optional<minihost::HostWorld> {
        if (toItsEnd)
            return source->ReadIfPresent(frame, depth);
        return source->Read(frame, depth);
    };
    stages.render = [&](const minihost::HostWorld& input, int32_t frame) {
        return host.Render(input, frame, options.settings, options.params);
    };
    ProgressLines lines(options.progressFd, frameCount);
    stages.frameDone = [&] {
        progress.FrameDone();
        lines.FrameDone();
    };
    // Above a 4K 16-bit frame (a 4K float one, say) three frames in flight
    // keep the stages busy and memory below six frames.
    const int64_t worldBytes = int64_t(source->Info().width) * source->Info().height * 4
        * (depth == Depth::Bits8         ? 1
                : depth == Depth::Bits16 ? 2
                                         : 4);
    stages.framesInFlight = worldBytes > (int64_t(64) << 20) ? 3 : kMaxFramesInFlight;
    if (worldBytes <= kKeptFrameBytes)
        KeepFrameMemory();
    switch (output.kind) {
    case OutputKind::Image:
    case OutputKind::Sequence: {
        // Each frame is its own file: several are compressed at once.
        const ImageColour colour = OutputImageColour(render);
        stages.write = [&](minihost::HostWorld world, int32_t frame) {
            PendingFile file(output.kind == OutputKind::Image ? output.path : FramePath(output, frame));
            WriteImageFile(file, world, colour);
        };
        stages.writers = stages.framesInFlight - 1;
        RunPipeline(options.firstFrame, options.lastFrame, stages);
        return;
    }
    case OutputKind::Movie: {
        // Said before the first frame when it is known then, so that a long
        // render can be stopped and started again with another codec.
        const std::string transparency
            = render.encoding.keepsAlpha ? std::string() : TransparencyKnownBefore(render);
        if (!transparency.empty() && !options.quiet)
            std::cerr << "ornavel: note: " << transparency << ", but " << AlphaDroppedNote(render.encoding)
                      << std::endl;
        std::optional<PendingFile> file;
        std::optional<StandardOutputForMovie> standardOutput;
        std::optional<MovieWriter> movie;
        if (output.toStdout) {
            standardOutput.emplace();
            movie.emplace(standardOutput->movie(), MovieFormatOf(render));
        } else {
            file.emplace(output.path);
            movie.emplace(*file, MovieFormatOf(render));
        }
        stages.write = [&](minihost::HostWorld world, int32_t) { movie->WriteFrame(world); };
        RunPipeline(options.firstFrame, options.lastFrame, stages);
        movie->Finish();
        if (const auto lost = movie->FirstFrameLosingAlpha(); lost && transparency.empty() && !options.quiet)
            std::cerr << "ornavel: note: the frames hold transparency (the first at frame "
                      << options.firstFrame + *lost << "), but " << AlphaDroppedNote(render.encoding)
                      << std::endl;
        return;
    }
    }
}

} // namespace ornavel::cli
