/*
 * Declares the options of the render command and turns what was typed into RenderOptions. It works
 * in two steps: while CLI11 parses, simple options go straight into RenderOptions and the rest are
 * kept in RenderTexts; afterwards ReadRenderTexts converts those, with the settings file first so
 * that typed options win. The parameter options are driven by kParamRows, and the effect module is
 * loaded only where a settings file or a style needs it, or for the help. ParseRenderCommand runs
 * declaring, parsing and reading for a list of arguments.
 */
#include "RenderCommandLine.h"

#include "CliError.h"
#include "ModuleLoading.h"
#include "OptionSyntax.h"
#include "ParamTable.h"
#include "SettingsFile.h"
#include "TextHelpers.h"
#include "VideoCodecs.h"

#include <memory>

namespace ornavel::cli {

namespace {
    // The option texts as typed; read into RenderOptions after parsing, so
    // that every value error names its option the same way.
    struct RenderTexts {
        std::string frames, fps, shutterAngle, shutterPhase, depth, downsample, pixelAspect, protocol, roi,
            settings, videoCodec;
        // Wider than the int32_t it ends up in, as is frame below, so that a number too large
        // still reaches the check in ReadRenderTexts, which names the option.
        int64_t crf = 0;
        // A parameter's option as typed, and a switch's two flags, by row of ParamTable.h.
        std::string params[std::size(kParamRows)];
        // Both flags false means neither was typed, which leaves the value from the settings file
        // or the default in place.
        bool on[std::size(kParamRows)] = {};
        bool off[std::size(kParamRows)] = {};
        int64_t frame = 0;
        int64_t threads = 0;
    };

    // CLI11 keeps references to the variables bound here, so options and texts must stay where
    // they are until the parse and the reading after it are done.
    void DeclareRenderOptions(CLI::App& render, RenderOptions& options, RenderTexts& texts)
    {
        AddOption(render, "-i,--input", options.inputPath, "INPUT", "built-in 1920x1080 test pattern",
            "Input movie (any ffmpeg reads, animated GIF and PNG too), image sequence (name with %04d or "
            "####) or image (PNG, TIFF, EXR, JPEG, ...); - reads a movie from standard input, once and in "
            "order, without its sound");
        AddOption(render, "-o,--output", options.outputPath, "OUTPUT", "",
            "Output image; with --frames a sequence (name with %04d or #) or a movie (.mp4, .mov, .webm, "
            ".mkv, .m4v, .ts, .avi); - writes a movie to standard output in the container --format names")
            ->required();
        AddOption(render, "--format", options.format, "CONTAINER", "none",
            ("The container of a movie written to standard output (-o -): " + StreamContainerList(", ")
                + "; mp4, mov and m4v are fragmented, so that no part is written twice")
                .c_str());

        // The parameters' texts name the module's ranges and defaults: they
        // are written when help is asked for (DescribeParamOptions).
        for (size_t i = 0; i < std::size(kParamRows); ++i) {
            const ParamRow& row = kParamRows[i];
            if (row.form != ParamForm::Switch) {
                AddOption(render, row.option, texts.params[i], row.valueName, "", "");
                continue;
            }
            // The exclusion works in both directions: giving both flags is a parse error, so at
            // most one of the two is true.
            CLI::Option* on = render.add_flag(row.option, texts.on[i], "");
            render.add_flag(row.offOption, texts.off[i], "")->excludes(on);
        }
        AddOption(render, "--settings", texts.settings, "FILE", "none",
            "Settings file (as ornavel preview saves it); the options given here override it");

        auto* frame = AddOption(render, "--frame", texts.frame, "N", "0", "Render this one frame");
        auto* frames = AddOption(render, "--frames", texts.frames, "A-B",
            "a movie's or sequence's every frame", "Render frames A to B");
        // Both options fill firstFrame and lastFrame, so only one of them may be given.
        frame->excludes(frames);
        AddOption(render, "--fps", texts.fps, "N[/D]", "the movie's, else 24",
            "Frame rate N, N/D or a decimal (23.976, 29.97 and 59.94 are the 1001 rates)");
        AddOption(render, "--shutter-angle", texts.shutterAngle, "DEG", "0",
            "Shutter angle in degrees, 0 to 720 (0: no motion blur)");
        AddOption(render, "--shutter-phase", texts.shutterPhase, "DEG", "0",
            "Shutter phase in degrees, -360 to 360");

        AddOption(render, "--depth", texts.depth, "8|16|float", "the input's own", "Render depth");
        AddOption(render, "--downsample", texts.downsample, "N|NX,NY", "1",
            "Downsample factor, or one per direction");
        AddOption(render, "--pixel-aspect", texts.pixelAspect, "N/D", "the movie's, else 1/1",
            "Pixel aspect ratio");
        AddOption(render, "--protocol", texts.protocol, "smart|classic", "smart", "Render protocol");
        AddOption(render, "--roi", texts.roi, "L,T,R,B", "whole frame",
            "Smart render only: region of interest in output pixels, clamped into the frame");
        // The check keeps the number within what the cast to unsigned in ReadRenderTexts can hold.
        AddOption(render, "--threads", texts.threads, "N", "0 (one per processor)", "Threads for the render")
            ->check(CLI::Range(int64_t(0), int64_t(4096)));
        AddOption(
            render, "--plugin", options.pluginPath, "PATH", kPluginDefault, "The effect module to load");
        AddOption(render, "--layer", options.layer, "NAME", "the channels without a layer",
            "The input's layer to read, e.g. diffuse for diffuse.R, diffuse.G, diffuse.B");
        render.add_flag("--quiet", options.quiet, "No progress bar and no notes (errors are still said)")
            ->default_str("off");
        AddOption(render, "--progress-fd", options.progressFd, "N", "none",
            "Also write \"DONE TOTAL\" lines, one as each frame is finished, to this open descriptor "
            "(for a program that runs the render)")
            ->check(CLI::NonNegativeNumber);
        render
            .add_flag("--deinterlace", options.deinterlace,
                "Make each frame of an interlaced movie whole as it is decoded (ffmpeg's bwdif, one frame "
                "for each frame, frame numbers unchanged); the movie written is progressive")
            ->default_str("off");
        // What a farm task hands its render: the input's index saved at
        // submit. Not for people.
        render.add_option("--input-index", options.inputIndex)->group("");

        AddOption(render, "--video-codec", texts.videoCodec, "NAME",
            "h264 in .mp4 and .mkv, prores in .mov, vp9 in .webm",
            ("Movie codec, from ffmpeg's encoders:" + VideoCodecHelp()).c_str());
        AddOption(render, "--crf", texts.crf, "N", "h264 18, hevc 22, vp9 30, av1 32",
            "Movie quality factor, lower is better (h264, hevc: 0-51; vp9, av1: 0-63)");
        AddOption(render, "--preset", options.encoder.preset, "NAME", "medium (h264, hevc), 8 (av1)",
            "Encoder speed: ultrafast .. placebo for h264 and hevc, 0 (slowest) .. 13 for av1");
        // The flag says no while the member says yes, so a callback sets it to false; audio keeps
        // its value when the flag is absent.
        render
            .add_flag(
                "--no-audio", [&options](int64_t) { options.audio = false; },
                "A movie without the input's audio")
            ->default_str("off");
    }

    // Looks at how often the option was typed, not at its value, so --frame 0 is told apart from
    // no --frame at all.
    bool Given(const CLI::App& app, const char* name) { return app.count(name) > 0; }

    // module() is the loaded module, asked for only where the value needs it.
    template <typename Loaded>
    void ReadParamText(
        const ParamRow& row, const std::string& text, const Loaded& module, minihost::EffectParams& params)
    {
        // The row's form decides which of its two member pointers is set, as RowsInIndexOrder
        // checks, so each case may use only its own.
        switch (row.form) {
        case ParamForm::Point:
            params.*row.pointTrack = ParsePointTrack(text, row.option);
            break;
        case ParamForm::Number:
            params.*row.track = ParseScalarTrack(text, row.option);
            break;
        case ParamForm::Style:
            // A style is kept as its number, counted from 1, in a constant track. This is the only
            // case that calls module().
            params.*row.track
                = minihost::Animated(double(ReadStyle(text, row.option, StyleNames(module(), row))));
            break;
        case ParamForm::Switch:
            break;
        }
    }

    double ReadAngle(const std::string& text, const char* option, double low, double high)
    {
        const auto value = ReadDouble(text);
        if (!value)
            throw InputError(std::string(option) + ": cannot read \"" + text + "\" (expected degrees)");
        // The limits themselves are accepted: with 0 to 720, both 0 and 720 pass and 721 is
        // refused.
        if (*value < low || *value > high)
            throw InputError(std::string(option) + ": " + text + " is outside the valid range "
                + ShowNumber(low) + " to " + ShowNumber(high));
        return *value;
    }

    void ReadRenderTexts(const CLI::App& render, const RenderTexts& texts, RenderOptions& options)
    {
        // A style is read by the module's names, in the settings file or an
        // option: the module is loaded for that.
        std::optional<minihost::Module> module;
        // Loads the module on the first call and hands out the same one after that, so a command
        // line with neither --settings nor a style loads none here. pluginPath is final by now, as
        // the parse is over.
        const auto loaded = [&]() -> const minihost::Module& {
            if (!module)
                module.emplace(LoadModule(options.pluginPath));
            return *module;
        };
        // Has to come before the options below, which overwrite what the file set.
        if (Given(render, "--settings"))
            ReadSettingsFile(texts.settings, loaded(), options);
        for (size_t i = 0; i < std::size(kParamRows); ++i) {
            const ParamRow& row = kParamRows[i];
            if (row.form == ParamForm::Switch) {
                // Stored as a constant track of 1 or 0. With neither flag the earlier value stays.
                if (texts.on[i] || texts.off[i])
                    options.params.*row.track = minihost::Animated(texts.on[i] ? 1.0 : 0.0);
            } else if (Given(render, row.option)) {
                ReadParamText(row, texts.params[i], loaded, options.params);
            }
        }

        if (Given(render, "--frames")) {
            const IntegerPair range = ReadFrameRange(texts.frames, "--frames");
            options.firstFrame = range.first;
            options.lastFrame = range.second;
            options.framesGiven = true;
        } else {
            // This branch serves --frame and also the case of neither option: texts.frame starts
            // at 0, so the range is then frame 0 to 0, with framesGiven false to show that it was
            // not asked for. The upper bound keeps the cast below exact, so 2147483648 is refused.
            if (texts.frame < 0 || texts.frame > std::numeric_limits<int32_t>::max())
                throw InputError(
                    "--frame: " + std::to_string(texts.frame) + " is not a frame number (0 or more)");
            options.firstFrame = options.lastFrame = static_cast<int32_t>(texts.frame);
            options.framesGiven = Given(render, "--frame");
            options.frameOption = options.framesGiven;
        }

        minihost::RenderSettings& settings = options.settings;
        if (Given(render, "--fps")) {
            const IntegerPair fps = ReadFrameRate(texts.fps, "--fps");
            settings.fpsNum = fps.first;
            settings.fpsDen = static_cast<uint32_t>(fps.second);
            options.fpsGiven = true;
        }
        if (Given(render, "--shutter-angle"))
            settings.shutterAngle = ReadAngle(texts.shutterAngle, "--shutter-angle", 0.0, 720.0);
        if (Given(render, "--shutter-phase"))
            settings.shutterPhase = ReadAngle(texts.shutterPhase, "--shutter-phase", -360.0, 360.0);
        if (Given(render, "--depth"))
            options.depth = ReadDepth(texts.depth, "--depth");
        if (Given(render, "--downsample")) {
            const IntegerPair factors = ReadDownsample(texts.downsample, "--downsample");
            settings.downsampleX = factors.first;
            settings.downsampleY = factors.second;
        }
        if (Given(render, "--pixel-aspect")) {
            const IntegerPair aspect = ReadRatio(texts.pixelAspect, "--pixel-aspect");
            settings.pixelAspectNum = aspect.first;
            settings.pixelAspectDen = static_cast<uint32_t>(aspect.second);
            options.pixelAspectGiven = true;
        }
        if (Given(render, "--protocol"))
            settings.protocol = ReadProtocol(texts.protocol, "--protocol");
        if (Given(render, "--roi")) {
            // Checked after --protocol was read, so the order in which the two were typed does not
            // matter.
            if (settings.protocol != minihost::Protocol::Smart)
                throw InputError("--roi: a region of interest needs --protocol smart");
            settings.regionOfInterest = ReadRect(texts.roi, "--roi");
        }
        settings.threads = static_cast<unsigned>(texts.threads);

        if (Given(render, "--video-codec"))
            options.encoder.codec = ReadVideoCodec(texts.videoCodec, "--video-codec");
        if (Given(render, "--crf")) {
            // Only a coarse limit that keeps the cast to int32_t exact; the narrower range of a
            // codec, such as 0 to 51 for h264, is not tested here.
            if (texts.crf < -1000 || texts.crf > 1000)
                throw InputError("--crf: " + std::to_string(texts.crf) + " is no quality factor");
            options.encoder.crf = static_cast<int32_t>(texts.crf);
        }
    }
} // namespace

// Fills in the parameter help that DeclareRenderOptions left empty, so the command must have been
// through that first: get_option throws for a name it does not know. The module is loaded anew on
// each call.
void DescribeParamOptions(CLI::App& command, const std::string& pluginPath)
{
    std::optional<minihost::Module> module;
    try {
        // Only a LoadError is caught; module then stays empty and HelpOf gets nullptr.
        module.emplace(LoadModule(pluginPath));
    } catch (const minihost::LoadError&) {
        // The help is still shown, without the module's values.
    }
    for (const ParamRow& row : kParamRows) {
        const ParamHelp help = HelpOf(row, module ? &*module : nullptr);
        CLI::Option* option = command.get_option(row.option);
        option->description(help.text);
        // A flag takes no value, so only the other forms get a type name. It replaces the one from
        // the declaration, because a style's now ends in its range of numbers.
        if (row.form == ParamForm::Switch) {
            option->default_str(help.fallback);
            command.get_option(row.offOption)->description(help.offText);
        } else {
            option->type_name(help.valueName)->default_str(help.fallback);
        }
    }
}

// The function returned shares ownership of the texts that the command's options write to, so the
// caller must keep it until the command has been parsed and call it only after that. command and
// options are held by reference and must still exist when it is called.
std::function<void()> DeclareRenderCommand(CLI::App& command, RenderOptions& options)
{
    const auto texts = std::make_shared<RenderTexts>();
    DeclareRenderOptions(command, options, *texts);
    return [&command, &options, texts] { ReadRenderTexts(command, *texts, options); };
}

std::optional<RenderOptions> ParseRenderCommand(const std::vector<std::string>& arguments)
{
    // The pointers lead into arguments, which must not change during the parse. CLI11 skips the
    // first entry as the program's name, so arguments has to start with one.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    CLI::App app("Renders the VQ Ornavel kaleidoscope effect through a stand-in host.", "ornavel");
    app.require_subcommand(1);
    RenderOptions render;
    CLI::App* renderCommand = app.add_subcommand("render", "Render a frame, an image sequence or a movie");
    const std::function<void()> readRender = DeclareRenderCommand(*renderCommand, render);
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        // This handler has to stand before the one for ParseError, a base class of CallForHelp, or
        // asking for help would end as an InputError.
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        throw InputError(std::string(error.what()) + " (see ornavel render --help)");
    }
    // Comes after the parse, when the texts are filled; an InputError from here goes to the caller
    // as it is, without the pointer to --help.
    readRender();
    return render;
}

} // namespace ornavel::cli
