/*
 * Declares the commands on a CLI11 parser, runs it and turns the outcome into one Command or an
 * InputError. The option structs are tied to the parser before the parse; the read functions
 * finish them afterwards, and only for the command that was given. Help and version requests
 * arrive as exceptions and end without a command. Other parse errors are reworded by
 * DescribeParseError, which looks at what the parser recognised and what it left over.
 */
#include "CommandLine.h"

#include "CliError.h"
#include "FarmCommandLine.h"
#include "ModuleLoading.h"
#include "RenderCommandLine.h"

#include "TextHelpers.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace ornavel::cli {

namespace {
    // The commands given, outermost first ("farm", "submit"); none when no
    // command was recognised.
    std::vector<const CLI::App*> GivenCommands(const CLI::App& app)
    {
        std::vector<const CLI::App*> chain;
        for (const CLI::App* at = &app;;) {
            // One level down for each pass: for "farm submit" the program yields farm, farm yields
            // submit, and submit yields nothing, which ends the walk.
            const std::vector<const CLI::App*> commands
                = at->get_subcommands([](const CLI::App* command) { return command->parsed(); });
            if (commands.empty())
                return chain;
            chain.push_back(at = commands.front());
        }
    }

    bool LooksLikeNumber(const std::string& word) { return ReadDouble(word).has_value(); }

    // What was wrong with the command line, said so that it can be mended:
    // an unknown command or option is named, with the nearest known one of
    // the command it was given to, and the help of that command is pointed
    // at. Other errors keep the parser's own words.
    std::string DescribeParseError(const CLI::App& app, const CLI::ParseError& error)
    {
        const std::vector<const CLI::App*> chain = GivenCommands(app);
        // With no command recognised, the program itself is the one whose names are searched and
        // whose help is pointed at.
        const CLI::App& command = chain.empty() ? app : *chain.back();
        std::string name = "ornavel";
        for (const CLI::App* given : chain)
            name += " " + given->get_name();
        const std::string help = " (see " + name + " --help)";
        const auto suggestion = [](const std::string& nearest) {
            return nearest.empty() ? std::string() : "; did you mean " + nearest + "?";
        };
        // Passing true also collects the words left over inside the commands, not just those of
        // the program.
        const std::vector<std::string> extras = app.remaining(true);

        std::vector<std::string> commands;
        for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; }))
            commands.push_back(sub->get_name());
        // Only where a command is still expected can a stray word be a mistyped one. For "ornavel
        // rnder" no command was parsed, and "rnder" is one edit from "render", within the limit
        // for 5 letters.
        if (!commands.empty()
            && command.get_subcommands([](const CLI::App* sub) { return sub->parsed(); }).empty())
            for (const std::string& extra : extras)
                if (!extra.empty() && extra[0] != '-')
                    return "\"" + extra + "\" is no command of " + name
                        + suggestion(NearestName(extra, commands)) + help;

        std::vector<std::string> options;
        for (const CLI::Option* option : command.get_options()) {
            for (const std::string& longName : option->get_lnames())
                options.push_back("--" + longName);
            for (const std::string& shortName : option->get_snames())
                options.push_back("-" + shortName);
        }
        for (const std::string& extra : extras) {
            // A lone "-" stands for standard input and "-5" is a value, so neither is reported as
            // an unknown option.
            if (extra.size() < 2 || extra[0] != '-' || LooksLikeNumber(extra))
                continue;
            // The value is cut off before the comparison: "--fsp=25" is looked up as "--fsp".
            // Without an equals sign the whole word is kept.
            const std::string given = extra.substr(0, extra.find('='));
            // A leftover that is a known option is passed over, so that it is not called unknown;
            // if nothing else is found, the parser's own message is used.
            if (std::find(options.begin(), options.end(), given) == options.end())
                return "\"" + given + "\" is no option of " + name + suggestion(NearestName(given, options))
                    + help;
        }
        return error.what() + help;
    }
} // namespace

std::optional<Command> ParseCommandLine(int argc, const char* const* argv, std::ostream& out)
{
    CLI::App app("Renders the VQ Ornavel kaleidoscope effect through a stand-in host.", "ornavel");
    // Exactly one command must be given; the end of this function relies on it.
    app.require_subcommand(1);
    app.footer(ExitStatusHelp());
    app.set_help_all_flag("--help-all", "Help of every command");
    // A function instead of a finished text, so that the version report is made only when
    // --version is given.
    app.set_version_flag(
        "--version", [] { return VersionReport(DefaultModulePath()); },
        "Versions of the renderer and of the module it loads, and the git revision built");

    // The option structs must stay in place until the function returns: the parser and the read
    // functions write into them after their declaration.
    RenderOptions render;
    CLI::App* renderCommand = app.add_subcommand("render", "Render a frame, an image sequence or a movie");
    const std::function<void()> readRender = DeclareRenderCommand(*renderCommand, render);

    InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand("info",
        "Registration, property list, parameters and about text of the module, "
        "or with -i what an input holds");
    infoCommand->add_flag("--json", info.json, "As JSON")->default_str("off");
    AddOption(*infoCommand, "-i,--input", info.inputPath, "INPUT", "none: the module",
        "What the renderer takes from this input: size, frames, rate, aspect, colour, audio, alpha; - a "
        "movie on standard input, not counted");
    AddOption(*infoCommand, "--layer", info.layer, "NAME", "the channels without a layer",
        "The input's layer to describe, as render --layer reads it");
    AddOption(*infoCommand, "--plugin", info.pluginPath, "PATH", kPluginDefault, "The effect module to load");

    PreviewOptions preview;
    CLI::App* previewCommand = DeclarePreviewCommand(app, preview);

    // farm submit checks its render as render does, with the same options.
    FarmOptions farm;
    const FarmCommands farmCommands = DeclareFarmCommands(app, farm);
    // Submit fills farm.render, a set of options apart from those of the render command, so the
    // two declarations do not write into each other's values.
    const std::function<void()> readSubmit = DeclareRenderCommand(*farmCommands.submit, farm.render);

    // The help and version exceptions derive from ParseError, so their handlers must come before
    // the general one, or asking for help would end in an InputError.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        // The parameter options are described only when help is about to be printed, for each
        // command with its own plugin path.
        DescribeParamOptions(*renderCommand, render.pluginPath);
        DescribeParamOptions(*farmCommands.submit, farm.render.pluginPath);
        // app.exit also wants a stream for error text and returns an exit status; a request for
        // help needs neither.
        std::ostringstream ignored;
        app.exit(help, out, ignored);
        return std::nullopt;
    } catch (const CLI::CallForAllHelp& help) {
        DescribeParamOptions(*renderCommand, render.pluginPath);
        DescribeParamOptions(*farmCommands.submit, farm.render.pluginPath);
        std::ostringstream ignored;
        app.exit(help, out, ignored);
        return std::nullopt;
    } catch (const CLI::CallForVersion& version) {
        std::ostringstream ignored;
        app.exit(version, out, ignored);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        throw InputError(DescribeParseError(app, error));
    }

    if (infoCommand->parsed())
        return info;
    if (previewCommand->parsed()) {
        ReadPreviewOptions(preview);
        return preview;
    }
    if (farmCommands.farm->parsed()) {
        // The render options are finished before ReadFarmCommand is handed the farm options that
        // contain them. The other farm commands skip this step.
        if (farmCommands.submit->parsed())
            readSubmit();
        ReadFarmCommand(farmCommands, farm);
        return farm;
    }
    // One command is required and the others have returned above, so this is render.
    readRender();
    return render;
}

} // namespace ornavel::cli
