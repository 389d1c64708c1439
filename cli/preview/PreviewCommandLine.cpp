// The options of `ornavel preview`.
#include "PreviewOptions.h"

#include "CliError.h"
#include "ModuleLoading.h"
#include "SettingsFile.h"

#include <CLI/CLI.hpp>

#include <arpa/inet.h>

#include <filesystem>

namespace ornavel::cli {

namespace {
    // The IPv4 and IPv6 wildcards, which bind every interface and so name no single address.
    bool IsUnspecified(const std::string& address) { return address == "0.0.0.0" || address == "::"; }

    bool IsAddress(const std::string& address)
    {
        // Sized for IPv6, the longer of the two forms; only the success of the parse matters, not
        // the bytes.
        unsigned char bytes[16];
        return inet_pton(AF_INET, address.c_str(), bytes) == 1
            || inet_pton(AF_INET6, address.c_str(), bytes) == 1;
    }
} // namespace

// The options are bound by reference, so the struct must outlive the parsing. The default_str
// texts only feed the help: the values in effect are the initialisers in PreviewOptions, and the
// two must be changed together (47 for --last-frame, for example).
CLI::App* DeclarePreviewCommand(CLI::App& app, PreviewOptions& options)
{
    CLI::App* preview = app.add_subcommand("preview", "Shape the effect live in a web browser");
    preview
        ->add_option("-i,--input", options.render.inputPath,
            "Input movie, image sequence (name with %04d or ####) or image (PNG, TIFF, EXR, JPEG, ...)")
        ->type_name("INPUT")
        ->default_str("built-in 1920x1080 test pattern");
    preview
        ->add_option("--settings", options.settingsPath,
            "Settings file: read at start when it exists, written by \"Save settings\"")
        ->type_name("FILE")
        ->default_str("none (the page downloads the file)");
    // Any text parses here; ReadPreviewOptions refuses what is no single IP address.
    preview
        ->add_option("--listen", options.listenAddress,
            "Address to listen on; anything but 127.0.0.1 lets other machines reach the page")
        ->type_name("ADDRESS")
        ->default_str("127.0.0.1");
    preview->add_option("--port", options.port, "Port to listen on")
        ->type_name("N")
        ->default_str("0 (any free port)")
        ->check(CLI::Range(0, 65535));
    preview->add_flag("--open", options.open, "Open the page in the browser")->default_str("off");
    preview
        ->add_option(
            "--last-frame", options.lastFrame, "For a still input, the frame slider runs from 0 to this")
        ->type_name("N")
        ->default_str("47")
        ->check(CLI::Range(0, 1000000));
    preview->add_option("--threads", options.render.settings.threads, "Threads for the render")
        ->type_name("N")
        ->default_str("0 (one per processor)")
        ->check(CLI::Range(0, 4096));
    preview->add_option("--plugin", options.render.pluginPath, "The effect module to load")
        ->type_name("PATH")
        ->default_str("VQOrnavel.so beside the executable");
    return preview;
}

// Runs after parsing, since it looks at the final values. The plain checks come first, so a bad
// input or address is reported before the module is loaded for the settings file.
void ReadPreviewOptions(PreviewOptions& options)
{
    // The page asks for frames in any order, again and again: a pipe is
    // read once, in order.
    if (options.render.inputPath == "-")
        throw InputError(
            "-i -: the preview seeks in its input, and a movie on standard input is read once, in "
            "order; name the movie's file");
    if (!IsAddress(options.listenAddress))
        throw InputError("--listen: \"" + options.listenAddress + "\" is not an IP address");
    // The page checks that every request names the address it listens on, so
    // it must be one a browser can name.
    if (IsUnspecified(options.listenAddress))
        throw InputError("--listen: name the one address to listen on, not " + options.listenAddress);
    // With an error code, exists() answers false instead of throwing, so a path that cannot be
    // examined counts as absent. A missing file is no error, as "Save settings" may create it
    // later.
    std::error_code error;
    if (!options.settingsPath.empty() && std::filesystem::exists(options.settingsPath, error))
        ReadSettingsFile(options.settingsPath, LoadModule(options.render.pluginPath), options.render);
}

} // namespace ornavel::cli
