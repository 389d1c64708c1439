// The frame's extents and offsets in layer units, and where the "Center"
// values are measured from.
#pragma once

#include "host/HostInterface.h"
#include "render/PixelScale.h"

namespace ornavel {

struct FrameGeometry {
    double inputWidth; // W: the input world's width in layer units
    double inputHeight; // H
    double referenceWidth; // N: the width that "Size" is a percentage of
    double offsetX; // M: how far the output's pixel (0, 0) lies right of the input's
    double offsetY; // L: how far it lies below
    double centerShiftX; // subtracted from "Center" x: the output world's origin in smart render, else 0
    double centerShiftY;
    double scaleX;
    double scaleY;
};

// Classic render measures everything from the one world origin; smart render
// takes the reference width from the layer and the offsets from the two
// worlds' origins (differences in wrapping 32-bit arithmetic).
FrameGeometry FrameGeometryOf(const CallInfo& callInfo, const PixelScale& scale, const World& input,
    const World& output, bool smartRender);

} // namespace ornavel
