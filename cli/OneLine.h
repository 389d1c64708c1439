// What a library or a tool says, as the one line the renderer reports.
#pragma once

#include <string>

namespace ornavel::cli {

// The distinct non-empty lines of text, in order, joined by "; ".
std::string OneLine(const std::string& text);

} // namespace ornavel::cli
