// The input of a render as its options name it, and what the options take
// from it.
#pragma once

#include "FrameSource.h"
#include "RenderOptions.h"

#include <memory>

namespace ornavel::cli {

// Opens the input the options name (the test pattern without one) from the
// layer they name, as OpenInput does. When rendering, a movie's decoder may
// be started for the frame the render reads first.
std::unique_ptr<FrameSource> OpenFrameSource(const RenderOptions& options, bool rendering = false);

// Fills what the user left to the input: the render depth from the input's,
// and for a movie or sequence the frames (the whole input; its first frame
// for an output of one image), the frame rate
// (the input's; a sequence keeps 24) and the pixel aspect (the input's
// sample aspect). Refuses, before anything is rendered, frames outside the
// input (naming its range), missing frames of a sequence in the range, and
// frames past the host's time range at the frame rate (naming the limit).
// A movie on a pipe, whose length is known only at its end, runs to the end
// of the host's time range unless --frames says otherwise (the render ends
// with the movie, FrameSource::ReadIfPresent), and --frame N past its first
// frame, a seek, is refused.
void ApplySourceDefaults(const SourceInfo& info, RenderOptions& options);

} // namespace ornavel::cli
