// The per-frame constants every per-pixel routine reads. Frame setup fills one
// on its stack before the iterate call; the routines only read it, from
// whatever threads the host uses.
#pragma once

#include "host/HostInterface.h"
#include "host/PixelTraits.h"

namespace ornavel {

template <typename Pixel> struct SampleContext {
    double wrapWidth;  // period of the mirrored wrap in x, layer units: input width * scaleX - scaleX
    double wrapHeight; // the same in y
    double scaleX;     // output or input pixels to layer units
    double scaleY;
    double toFixedX;   // layer units to 16.16 input pixels
    double toFixedY;
    HostEffectRef effectHandle;      // first argument of every sampling call
    SamplingParams samplingParams;   // source world = the input world, every other member zero
    const CallInfo* callInfo;        // the host's square root, for the line blur
    SampleFunction<Pixel> sampleFunction; // the depth's sub-pixel sampler
    int32_t styleIndex;              // "Mirroring" value minus one

    // Placement at the shutter-open time.
    double gridOriginX0; // corner of the cell grid, layer units from the output world's pixel (0, 0)
    double gridOriginY0;
    double centerX0;     // pattern centre, layer units from the input world's pixel (0, 0)
    double centerY0;
    double cellSize0;
    double halfCell0;
    double cos0;
    double sin0;

    // The same at the shutter-close time; filled only for the blur routines.
    double gridOriginX1;
    double gridOriginY1;
    double centerX1;
    double centerY1;
    double cellSize1;
    double halfCell1;
    double cos1;
    double sin1;

    // The cell wrap of the shutter-open placement by column and by row: the
    // offset of x from its cell's centre depends on x alone, and that of y on
    // y alone, so frame setup wraps each column and row once per frame.
    // Entry i stands for column offsetLeft + i (row offsetTop + i). Without
    // tables (counts 0) or outside them a pixel is wrapped on the spot, with
    // the same arithmetic.
    const double* cellOffsetX;
    const double* cellOffsetY;
    int32_t offsetLeft;
    int32_t offsetTop;
    uint32_t offsetColumns;
    uint32_t offsetRows;
};

} // namespace ornavel
