// The body of a preview page's request (/api/render, /api/values,
// /api/command, /api/save take the same JSON), from the fuzz input, read as
// the server reads it: parsed, then the look and frame taken from it by the
// preview's renderer, on the built-in test pattern. A body gives a look or
// an InputError, nothing else; a look that was read makes its copied command
// and its saved settings, which read again to the same settings.
#include "CliError.h"
#include "CopiedCommand.h"
#include "FuzzChecks.h"
#include "PreviewOptions.h"
#include "PreviewRenderer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

const ornavel::cli::PreviewOptions& Options()
{
    static const ornavel::cli::PreviewOptions options = [] {
        ornavel::cli::PreviewOptions made;
        made.render.pluginPath = ORNAVEL_MODULE;
        return made;
    }();
    return options;
}

ornavel::cli::PreviewRenderer& Renderer()
{
    static ornavel::cli::PreviewRenderer renderer(Options());
    return renderer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ornavel::cli;
    const nlohmann::json body = nlohmann::json::parse(data, data + size, nullptr, false);
    if (body.is_discarded())
        return 0;
    FrameLook look;
    try {
        look = Renderer().ReadFrameLook(body);
    } catch (const InputError&) {
        return 0;
    }
    if (CopiedCommand(look.look, look.frame, Renderer().module()).rfind("ornavel render ", 0) != 0)
        std::abort();
    ornavel::fuzz::RequireSettingsRoundTrip(look.look, Renderer().module());
    return 0;
}
