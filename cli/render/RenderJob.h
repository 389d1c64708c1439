// `ornavel render`: load the module and the input, render every frame asked
// for and write the image, the sequence or the movie.
#pragma once

#include "FrameSource.h"
#include "MovieWriter.h"
#include "OutputName.h"
#include "RenderOptions.h"
#include "VideoCodecs.h"

#include <memory>

namespace ornavel::cli {

// Throws InputError for input that cannot be used (files, values, the
// module), minihost::RenderError when the module reports an error.
void RunRender(const RenderOptions& options);

// A render checked as RunRender checks it before the first frame: the
// options with what the input fills in (frames, rate, depth), the output,
// the opened input and, for a movie, its encoding. Nothing is rendered.
struct PreparedRender {
    RenderOptions options;
    OutputName output;
    std::unique_ptr<FrameSource> source;
    VideoEncoding encoding;
};
PreparedRender PrepareRender(const RenderOptions& asked, const minihost::Module& module);

// The movie a prepared render writes: its encoding, size, rate and the
// input's audio under its frames.
MovieFormat MovieFormatOf(const PreparedRender& render);

} // namespace ornavel::cli
