// What several fuzz targets hold the renderer's code to, and the scratch
// folder those that write files use.
#pragma once

#include "RenderOptions.h"
#include "SettingsFile.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace ornavel::fuzz {

// Settings that were read are written, read again and written once more to
// the same document, as a saved look must come back; anything thrown on the
// way is a fault, as is another document.
inline void RequireSettingsRoundTrip(const cli::RenderOptions& options, const minihost::Module& module)
{
    const nlohmann::json written = cli::WriteSettings(options, module);
    cli::RenderOptions again;
    cli::ReadSettings(written, "written settings", module, again);
    if (cli::WriteSettings(again, module) != written)
        std::abort();
}

// A folder of this process's own under /tmp, "/tmp/<prefix>-XXXXXX".
inline std::string MakeScratchFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

} // namespace ornavel::fuzz
