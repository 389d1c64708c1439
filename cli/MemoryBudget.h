// How much memory the renderer may count on, so that an image too large for
// it is refused with a message before any of its pixels are allocated.
#pragma once

#include <string>

namespace ornavel::cli {

// The machine's physical memory in bytes, or the process's address-space
// limit when one is set lower.
double UsableMemory();

// InputError "cannot read <what>: its <size> pixels need about N GiB, more
// than the M GiB of memory here" when bytes exceed UsableMemory().
void RequireMemory(const std::string& what, const std::string& size, double bytes);

} // namespace ornavel::cli
