// The `ornavel render` command that renders what the preview shows.
#pragma once

#include "RenderOptions.h"

#include <string>

namespace ornavel::cli {

// "ornavel render -i INPUT -o out.png --frame N --center ... --depth D":
// every parameter of look (keyframes included), the shutter and depth, the
// frame rate when one was given, the module when one was named. Texts are
// quoted for a POSIX shell; numbers are written so that reading them back
// gives the same doubles. The parameters' options are those of ParamTable.h,
// the style names the module's.
std::string CopiedCommand(const RenderOptions& look, int32_t frame, const minihost::Module& module);

// text as one word of a POSIX shell: as it is when it holds nothing the
// shell reads specially, else in single quotes; text that is not UTF-8 (a
// file name in another encoding) in $'...' with its other bytes as \xHH, so
// that the command is plain text and gives the shell the same bytes.
std::string ShellWord(const std::string& text);

} // namespace ornavel::cli
