// The image libraries print their complaints on standard error besides
// reporting them to the caller; the renderer reports them itself, on one
// line, so it keeps them off the terminal while it reads or writes a file.
#pragma once

#include <functional>

namespace ornavel::cli {

// Runs body with standard error sent nowhere and puts it back however body
// leaves. Only for the thread that prints: the renderer reads and writes its
// files on its main thread.
void WithoutLibraryChatter(const std::function<void()>& body);

} // namespace ornavel::cli
