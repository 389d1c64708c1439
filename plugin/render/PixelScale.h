// The scale factors between pixels of the host's worlds and layer units (one
// layer unit is one full-resolution, square pixel), from the host's downsample
// factors and pixel aspect ratio.
#pragma once

#include "host/HostInterface.h"

namespace ornavel {

struct PixelScale {
    double inverseAspect; // pixel-aspect denominator / numerator
    double scaleX; // world pixels to layer units, x
    double scaleY;
    double downsampleX; // horizontal downsample factor over the pixel aspect ratio
    double downsampleY;
    double toFixedX; // layer units to 16.16 input pixels, x
    double toFixedY;
};

PixelScale PixelScaleOf(const CallInfo& callInfo);

} // namespace ornavel
