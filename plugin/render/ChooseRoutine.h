// Whether a frame needs motion blur, and which kind.
#pragma once

#include "render/ReadParameters.h"

namespace ornavel {

enum class RoutineKind {
    Still, // one sample per pixel at the shutter-open placement
    LineBlur, // samples along the straight source path between the two placements
    StepBlur, // samples over eight interpolated placements
};

// With the shutter open, a turning pattern or a centre that moves while
// "Floating Center" is off blurs along straight paths; a size change, or a
// centre that moves while it is on, blurs in steps; the styles "Unfold",
// "Flower" and "Starlish" always take the straight paths. The values are
// compared as read.
RoutineKind ChooseRoutine(HostFixed shutterAngle, const FrameParameters& parameters);

} // namespace ornavel
