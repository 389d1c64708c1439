// `ornavel info`: what the module says about itself, or with -i INPUT what
// the renderer takes from an input; as text or JSON.
#pragma once

#include "CommandLine.h"
#include "FrameSource.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace ornavel::cli {

// Registration, property list, global set-up, parameters and about text.
nlohmann::ordered_json DescribeModule(const minihost::Module& module);

// Kind, size, frames, rate, sample aspect, depth, alpha, colour (with what
// was assumed) and audio streams.
nlohmann::ordered_json DescribeInput(const SourceInfo& info);

// Opens the input (reading the layer given, as render does) and writes its
// description; InputError when it cannot be used.
void RunInputInfo(const std::string& path, const std::string& layer, bool json, std::ostream& out);

// Loads the module (or opens the input, when one is given) and writes its
// description to out; InputError when it cannot be loaded or used.
void RunInfo(const InfoOptions& options, std::ostream& out);

} // namespace ornavel::cli
