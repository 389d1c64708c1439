// Frame setup: one render request becomes one pass of the host's iterate
// suite over the output world's extent, with the per-pixel routine and the
// sample context the frame needs. In the order a frame takes them: the scales
// between world pixels and layer units, the frame's geometry, the shutter
// times, the parameters read at both times, the choice of routine, the
// placement at each shutter time, the frame's constants, the still routine's
// per-frame cell tables, and the iterate call. The per-pixel benchmarks build
// their contexts from these same steps.
#pragma once

#include "host/HostInterface.h"
#include "mapping/PixelRoutines.h"
#include "render/RenderCommands.h"

#include <vector>

namespace ornavel {

// The scale factors between pixels of the host's worlds and layer units (one
// layer unit is one full-resolution, square pixel), from the host's downsample
// factors and pixel aspect ratio.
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

// The frame's extents and offsets in layer units, and where the "Center"
// values are measured from.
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

// The shutter-open and shutter-close times of a frame, in host time units.
// The shutter angle and phase are 16.16 fractions of the time step; products
// wrap in 32 bits and the shifts are arithmetic (the floor of the product
// over 65536), as the host computes them.

// The current time, moved by the shutter phase when the shutter is open.
int32_t ShutterOpenTime(const CallInfo& callInfo);

// The shutter-open time plus the shutter angle's share of the time step.
int32_t ShutterCloseTime(const CallInfo& callInfo, int32_t shutterOpen);

// Reading the effect's parameters at a time through the host's check-out.
// Every record is checked out into a record of the reader's own, its value
// copied and the record released at once. A check-out the host refuses ends
// the render with the host's code (thrown) instead of rendering from a record
// the host left undefined; a record that was checked out is always released.

// A 16.16 word as a double.
constexpr double FixedToDouble(int32_t fixed) { return static_cast<double>(fixed) * 0.0000152587890625; }

// The value part of parameter index at time.
ParamValue CheckoutParameter(
    const CallInfo& callInfo, int32_t index, int32_t time, int32_t timeStep, int32_t timeScale);

// The first 32-bit word of the value part of parameter index at time, as 16.16.
double ReadFixedParameter(
    const CallInfo& callInfo, int32_t index, int32_t time, int32_t timeStep, int32_t timeScale);

// The values that move with time, as read: "Center" in input pixels, "Size"
// in per cent, "Rotation" in degrees.
struct ShutterValues {
    double cx;
    double cy;
    double size;
    double angle;
};

struct FrameParameters {
    bool floating; // "Floating Center", at shutter open
    int32_t style; // "Mirroring" 1..9 as the host gave it, at shutter open
    ShutterValues open; // at the shutter-open time
    ShutterValues close; // at the shutter-close time
};

// Reads at shutterOpen, in this order, "Floating Center", "Mirroring",
// "Center", "Size" and "Rotation", then at shutterClose "Center", "Size" and
// "Rotation".
FrameParameters ReadFrameParameters(const CallInfo& callInfo, int32_t shutterOpen, int32_t shutterClose);

// Whether a frame needs motion blur, and which kind.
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

// The eight values that place the cell grid and the pattern for one shutter
// time, from the parameters read at that time.
// With "Floating Center" a cell is centred on "Center"; without it, on the
// middle of the input. The pattern is always placed around "Center". The
// cosine and then the sine come from the host.
Placement PlaceAtShutterTime(
    const CallInfo& callInfo, const FrameGeometry& geometry, bool floating, const ShutterValues& values);

// The fields of a SampleContext that hold for the whole frame whatever the
// shutter time: the style, the wrap periods, the scales and what every
// sampling call passes back to the host.
// style is the "Mirroring" value as read; input is the world the sampler reads.
template <typename Pixel>
void SetFrameConstants(SampleContext<Pixel>& sample, const CallInfo& callInfo, const PixelScale& scale,
    const FrameGeometry& geometry, int32_t style, World& input);

// Per-frame tables of the shutter-open cell wrap, one entry per column and
// per row of the iterated area, so the still routine does no cell-wrap
// division per pixel.
struct CellOffsetTables {
    std::vector<double> columns;
    std::vector<double> rows;
};

// Fills tables for the columns and rows of area under each of the `count`
// placements (the shutter-open one for the still routine, the eight steps for
// the step blur), with the scale already in sample, and points sample at
// them: column i's entries lie together, placement after placement. An area
// too large for a table (or empty) gets none, and so does a frame whose
// tables cannot be allocated: the routine then wraps each pixel itself, to
// the same pixels. tables must outlive the iterate call.
template <typename Pixel>
void FillCellOffsetTables(SampleContext<Pixel>& sample, const HostRect& area, CellOffsetTables& tables,
    const Placement* placements, uint32_t count);

// A frame's per-pixel routine and the context it reads, everything frame
// setup makes once the parameters are read and the sampler is known. The
// per-pixel benchmarks make theirs here too. Not copied: the context points
// into the tables.
template <typename Pixel> struct FramePlan {
    FramePlan() = default;
    FramePlan(const FramePlan&) = delete;
    FramePlan& operator=(const FramePlan&) = delete;

    SampleContext<Pixel> sample {};
    CellOffsetTables tables;
    RoutineKind kind = RoutineKind::Still;
    typename PixelTraits<Pixel>::PixelFunction routine = nullptr;
};

// Chooses the routine (the one made for the frame's style), places the
// pattern at the shutter times it needs, and fills the context and its
// tables, for an output world `output` read from `input`.
template <typename Pixel>
void PlanFrame(FramePlan<Pixel>& plan, const CallInfo& callInfo, World& input, const World& output,
    bool smartRender, const FrameParameters& parameters, SampleFunction<Pixel> sampleFunction);

// Reads the parameters at the shutter-open and -close times, decides on
// motion blur, fills the sample context, acquires the depth's sampling suite
// into the context's cache (kept until the command ends) and makes the
// iterate call; its refusal is thrown with the host's code. The context's
// output and input worlds must be present, and a frame that blurs along
// straight paths needs the host's square root (516 otherwise).
template <typename Pixel> void RenderFrame(RenderContext& context);

} // namespace ornavel
