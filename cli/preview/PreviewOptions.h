// Everything `ornavel preview` was asked to do, read and checked.
#pragma once

#include "RenderOptions.h"

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace ornavel::cli {

struct PreviewOptions {
    // The input, the plug-in, the threads and the look to start with (read
    // from the settings file when it exists). outputPath stays empty.
    RenderOptions render;
    std::string settingsPath; // where "Save settings" writes; empty: the page downloads the file
    std::string listenAddress = "127.0.0.1";
    int32_t port = 0; // 0: any free port
    bool open = false; // start the user's browser on the page
    int32_t lastFrame = 47; // for a still, the frame slider runs from 0 to this
    std::string renderProgram; // the ornavel that the page's Render runs; empty: this program
};

// Declares the preview command and its options on app; ReadPreviewOptions
// finishes them after parsing (the settings file, the listen address),
// throwing InputError for what cannot be used.
CLI::App* DeclarePreviewCommand(CLI::App& app, PreviewOptions& options);
void ReadPreviewOptions(PreviewOptions& options);

// Starts the server, prints the page's address and serves until interrupted.
void RunPreview(const PreviewOptions& options);

} // namespace ornavel::cli
