// `ornavel info`: what the module says about itself, as text or JSON.
#pragma once

#include "CommandLine.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace ornavel::cli {

// Registration, property list, global set-up, parameters and about text.
nlohmann::ordered_json DescribeModule(const minihost::Module& module);

// Loads the module and writes its description to out; InputError when it
// cannot be loaded.
void RunInfo(const InfoOptions& options, std::ostream& out);

} // namespace ornavel::cli
