// The eight values that place the cell grid and the pattern for one shutter
// time.
#pragma once

#include "host/HostInterface.h"
#include "render/FrameGeometry.h"
#include "render/ReadParameters.h"

#include <tuple>

namespace ornavel {

struct Placement {
    double gridOriginX; // corner of the cell grid, layer units from the output's pixel (0, 0)
    double gridOriginY;
    double centerX; // pattern centre, layer units from the input's pixel (0, 0)
    double centerY;
    double cellSize;
    double halfCell;
    double cos;
    double sin;

    // In the order the sample context stores them.
    auto Fields() const
    {
        return std::tuple(gridOriginX, gridOriginY, centerX, centerY, cellSize, halfCell, cos, sin);
    }
};

// With "Floating Center" a cell is centred on "Center"; without it, on the
// middle of the input. The pattern is always placed around "Center". The
// cosine and then the sine come from the host.
Placement PlaceAtShutterTime(
    const CallInfo& callInfo, const FrameGeometry& geometry, bool floating, const ShutterValues& values);

} // namespace ornavel
