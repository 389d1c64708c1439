// The `ornavel render` command that renders what the preview shows.
#pragma once

#include "RenderOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ornavel::cli {

// "ornavel render -i INPUT -o out.png --frame N --center ... --depth D":
// every parameter of look (keyframes included), the shutter and depth, the
// frame rate when one was given, the module when one was named. Texts are
// quoted for a POSIX shell; numbers are written so that reading them back
// gives the same doubles. The parameters' options are those of ParamTable.h,
// the style names the module's.
std::string CopiedCommand(const RenderOptions& look, int32_t frame, const minihost::Module& module);

// The words after "ornavel render" that render look to output, with frames
// ("--frame N", "--frames A-B", or none for every frame of the input) after
// the output: the words CopiedCommand and the clip command are made of, and
// that the page's Render gives the renderer as its arguments.
std::vector<std::string> RenderArguments(const RenderOptions& look, const minihost::Module& module,
    const std::string& output, const std::vector<std::string>& frames);
// "ornavel render" and the arguments, each one word of a POSIX shell.
std::string RenderCommandText(const std::vector<std::string>& arguments);
std::vector<std::string> OneFrame(int32_t frame); // "--frame N"

// The frames a clip render covers: those the keys of look span, within the
// input's first to last; every frame of the input (whole) when no keys are
// set or they span them all.
struct ClipFrames {
    int32_t first = 0;
    int32_t last = 0;
    bool whole = true;
};
ClipFrames ClipFramesOf(const minihost::EffectParams& params, int32_t first, int32_t last);
std::vector<std::string> ClipArguments(const ClipFrames& frames); // "--frames A-B" or none

// Where the page's Render writes by default: beside the input, named after
// it, "NAME-ornavel.png" for a still and the frame rendered, else a movie
// "NAME-ornavel.EXT" in the input's container (.mp4 for a sequence or
// another kind of movie).
std::string DefaultOutputPath(const std::string& inputPath, bool still);

// text as one word of a POSIX shell: as it is when it holds nothing the
// shell reads specially, else in single quotes; text that is not UTF-8 (a
// file name in another encoding) in $'...' with its other bytes as \xHH, so
// that the command is plain text and gives the shell the same bytes.
std::string ShellWord(const std::string& text);

} // namespace ornavel::cli
