// A settings file, as `ornavel preview` saves it and `--settings` reads it,
// from the fuzz input. Whatever it holds, reading it gives settings or an
// InputError, nothing else; settings that were read are written and read
// again to the same document, as a saved look must come back.
#include "CliError.h"
#include "FuzzChecks.h"
#include "RenderOptions.h"
#include "SettingsFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace {

// The effect module of the build, whose parameters the settings name.
const minihost::Module& BuiltModule()
{
    static const minihost::Module module = minihost::Module::Load(ORNAVEL_MODULE);
    return module;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ornavel::cli;
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;
    RenderOptions options;
    try {
        ReadSettings(document, "settings.json", BuiltModule(), options);
    } catch (const InputError&) {
        return 0;
    }
    ornavel::fuzz::RequireSettingsRoundTrip(options, BuiltModule());
    return 0;
}
