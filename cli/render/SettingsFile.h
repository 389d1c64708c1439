// The settings file: the look of a render (the five parameters with their
// keyframes, frame rate, shutter and depth) as versioned JSON. `ornavel
// preview` writes it and `ornavel render --settings FILE` reads it; the
// preview's page speaks the same form to the server. The README documents it.
//
//   {
//     "format": "ornavel-settings", "version": 1,
//     "center": {"x": 960, "y": 540}  or  [{"frame": 0, "x": 960, "y": 540}, ...],
//     "size": 20  or  [{"frame": 0, "value": 20}, ...],
//     "mirroring": "Flower"  (a name, or 1..9),
//     "rotation": 0  or  [{"frame": 0, "value": 0}, ...],
//     "floating": false,
//     "fps": "24"  or  "30000/1001",
//     "shutterAngle": 0, "shutterPhase": 0,
//     "depth": "8" | "16" | "float"
//   }
//
// Every member but "version" may be left out; left out, it keeps what the
// options already hold (the defaults, when nothing else set it).
#pragma once

#include "RenderOptions.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace ornavel::cli {

inline constexpr int kSettingsVersion = 1;

// Reads the members a settings document holds into options. InputError
// naming `source` (a file name, or "settings") and the member at fault for
// anything malformed: a wrong type, an unknown member, a version other than
// kSettingsVersion, keyframes out of order, a style the module does not
// list. Value ranges are the module's to check, as for the options. The
// parameters' members and forms are those of ParamTable.h.
void ReadSettings(const nlohmann::json& document, const std::string& source, const minihost::Module& module,
    RenderOptions& options);

// The same from a file; InputError when it cannot be read or is not JSON.
void ReadSettingsFile(const std::string& path, const minihost::Module& module, RenderOptions& options);

// The look of options as a settings document: the parameters that are set,
// the shutter, the frame rate when one was given (else the input's own
// stays in force) and the depth when one is set. Reading it back gives
// the same values, bit for bit.
nlohmann::json WriteSettings(const RenderOptions& options, const minihost::Module& module);

} // namespace ornavel::cli
