#include "CommandLine.h"

#include "CliError.h"
#include "FarmCommandLine.h"
#include "ModuleLoading.h"
#include "RenderCommandLine.h"

#include <CLI/CLI.hpp>

namespace ornavel::cli {

std::optional<Command> ParseCommandLine(int argc, const char* const* argv, std::ostream& out)
{
    CLI::App app("Renders the VQ Ornavel kaleidoscope effect through a stand-in host.", "ornavel");
    app.require_subcommand(1);
    app.footer(ExitStatusHelp());
    app.set_help_all_flag("--help-all", "Help of every command");
    app.set_version_flag(
        "--version", [] { return VersionReport(DefaultModulePath()); },
        "Versions of the renderer and of the module it loads, and the git revision built");

    RenderOptions render;
    CLI::App* renderCommand = app.add_subcommand("render", "Render a frame, an image sequence or a movie");
    const std::function<void()> readRender = DeclareRenderCommand(*renderCommand, render);

    InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand("info",
        "Registration, property list, parameters and about text of the module, "
        "or with -i what an input holds");
    infoCommand->add_flag("--json", info.json, "As JSON")->default_str("off");
    AddOption(*infoCommand, "-i,--input", info.inputPath, "INPUT", "none: the module",
        "What the renderer takes from this input: size, frames, rate, aspect, colour, audio, alpha");
    AddOption(*infoCommand, "--layer", info.layer, "NAME", "the channels without a layer",
        "The input's layer to describe, as render --layer reads it");
    AddOption(*infoCommand, "--plugin", info.pluginPath, "PATH", kPluginDefault, "The effect module to load");

    PreviewOptions preview;
    CLI::App* previewCommand = DeclarePreviewCommand(app, preview);

    // farm submit checks its render as render does, with the same options.
    FarmOptions farm;
    const FarmCommands farmCommands = DeclareFarmCommands(app, farm);
    const std::function<void()> readSubmit = DeclareRenderCommand(*farmCommands.submit, farm.render);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        DescribeParamOptions(*renderCommand, render.pluginPath);
        DescribeParamOptions(*farmCommands.submit, farm.render.pluginPath);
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
        // The help of the command whose options were wrong: the innermost
        // one given ("ornavel farm submit --help").
        std::string help = "ornavel";
        for (const CLI::App* command = &app; !command->get_subcommands().empty();) {
            command = command->get_subcommands().front();
            help += " " + command->get_name();
        }
        throw InputError(std::string(error.what()) + " (see " + help + " --help)");
    }

    if (infoCommand->parsed())
        return info;
    if (previewCommand->parsed()) {
        ReadPreviewOptions(preview);
        return preview;
    }
    if (farmCommands.farm->parsed()) {
        if (farmCommands.submit->parsed())
            readSubmit();
        ReadFarmCommand(farmCommands, farm);
        return farm;
    }
    readRender();
    return render;
}

} // namespace ornavel::cli
