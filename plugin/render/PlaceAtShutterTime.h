// The eight values that place the cell grid and the pattern for one shutter
// time, from the parameters read at that time.
#pragma once

#include "host/HostInterface.h"
#include "mapping/PlacePixel.h"
#include "render/FrameGeometry.h"
#include "render/ReadParameters.h"

namespace ornavel {


// With "Floating Center" a cell is centred on "Center"; without it, on the
// middle of the input. The pattern is always placed around "Center". The
// cosine and then the sine come from the host.
Placement PlaceAtShutterTime(
    const CallInfo& callInfo, const FrameGeometry& geometry, bool floating, const ShutterValues& values);

} // namespace ornavel
