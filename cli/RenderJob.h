// `ornavel render`: load the module and the input, render every frame asked
// for and write the image, the sequence or the movie.
#pragma once

#include "RenderOptions.h"

namespace ornavel::cli {

// Throws InputError for input that cannot be used (files, values, the
// module), ModuleFailure when the module reports an error.
void RunRender(const RenderOptions& options);

// Every check RunRender makes before it renders a frame (the module, the
// output name, the input, the values), rendering nothing; the depth the
// frames would have.
Depth CheckRender(const RenderOptions& options);

} // namespace ornavel::cli
