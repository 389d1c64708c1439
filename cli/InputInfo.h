// `ornavel info -i INPUT`: what the renderer takes from an input, as text or
// JSON.
#pragma once

#include "FrameSource.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace ornavel::cli {

// Kind, size, frames, rate, sample aspect, depth, alpha, colour (with what
// was assumed) and audio streams.
nlohmann::ordered_json DescribeInput(const SourceInfo& info);

// Opens the input and writes its description; InputError when it cannot be
// used.
void RunInputInfo(const std::string& path, bool json, std::ostream& out);

} // namespace ornavel::cli
