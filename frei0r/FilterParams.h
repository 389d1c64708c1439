// The effect's parameters as a frei0r host sees them: nine frei0r parameters
// mapped onto the effect's five. The first six are the filter's original
// ones, whose names and meanings stored projects rely on; the three after
// them give hosts that pass numbers only (MLT, hence Kdenlive and Shotcut) a
// centre, and a Size that interpolates in per cent as the renderer's keys do.
// They come last so that ffmpeg's positional list keeps its order.
//
// (GStreamer names the position's parts center-x and center-Y, so the
// numbers are named apart from them.)
//
// Two parameters can say the same thing: Center (a position) and Center X
// Fraction / Center Y Fraction, Size (logarithmic) and Linear Size. The later ones
// decide whenever they differ from their defaults; while they hold their
// defaults the earlier ones do. Their defaults are the same values (the
// middle of the frame, the effect's default size), so a host that sets only
// one form of a parameter always gets what it set, in whatever order it sets
// values and however often it sets them again.
//
// The explanations state each mapping, because they are all a host shows its
// user.
#pragma once

#include "minihost/MiniHost.h"

#include <cstdint>

namespace ornavel::frei0r {

// frei0r parameter indices, in the order hosts list and pass them.
enum FilterParamIndex : int {
    kFilterCenter = 0,
    kFilterSize = 1,
    kFilterMirroring = 2,
    kFilterRotation = 3,
    kFilterFloatingCenter = 4,
    kFilterThreads = 5,
    kFilterCenterX = 6,
    kFilterCenterY = 7,
    kFilterSizePercent = 8,
    kFilterParamCount = 9
};

// The values of one filter instance, as frei0r values.
struct FilterSettings {
    double centerX; // Center, the position: fractions of the width and height, 0..1
    double centerY;
    double size; // 0..1, logarithmic
    double mirroring; // 0..1
    double rotation; // turns: any value whose degrees the module takes
    double floatingCenter; // 0..1
    double threads; // a whole number of threads, 0 for every core: not a 0..1 value
    double centerXNumber; // Center X / Y Fraction, as the position reads them, 0..1
    double centerYNumber;
    double sizePercent; // 0..1, per cent / 1000
};

// The module's own defaults as frei0r values: its centre, size, style,
// angle and check box as it registered them, every core. The same values go
// into both forms of the centre and of the size.
FilterSettings DefaultFilterSettings(const minihost::Module& module);

struct FilterParamInfo {
    const char* name;
    int type; // F0R_PARAM_...
    const char* explanation;
};

// The description of parameter `index`; index must be a FilterParamIndex.
const FilterParamInfo& FilterParamInfoAt(int index);

// The mappings, each for a value within its range.
double SizePercent(double value); // 10^(3 * value): 1 .. 1000
double LinearSizePercent(double value); // 1000 * value
int32_t MirroringChoice(double value); // the nearest step of 1/8: 1 .. 9
// The value that chooses style number `style` of the module's list (1 the
// first): its step of 1/8, the first or the last step for a number outside
// 1 .. 9. MirroringChoice of it gives `style` back.
double MirroringValue(int64_t style);
double RotationDegrees(double value); // 360 * value
bool FloatingCenterOn(double value); // 0.5 and above
unsigned ThreadCount(double value); // the render's threads, 0 for every core

// The most threads a filter instance renders on.
inline constexpr unsigned kMaxFilterThreads = 1024;

// The module takes every angle in 16.16 fixed point, whose whole degrees end
// at 32767: Rotation holds values whose degrees lie within this either way.
inline constexpr double kMaxRotationDegrees = 32767.0;

// frei0r's own value for a parameter: what was last set, clamped into its
// range (0..1 for most; Rotation within +-kMaxRotationDegrees / 360; the
// thread count within 0..kMaxFilterThreads, a whole number). NaN leaves a
// value as it was. `value` points at a double, or at an f0r_param_position
// for the centre.
void SetFilterParam(FilterSettings& settings, int index, const void* value);
void GetFilterParam(const FilterSettings& settings, int index, void* value);

// The effect's parameters for a frame of width x height pixels: the centre
// in pixels of that frame, the others mapped as above, all constant; of two
// forms of a parameter the one that decides (see the top of this file), with
// `defaults` telling whether the later form holds its default. A size is
// kept within the module's valid range.
minihost::EffectParams ToEffectParams(const FilterSettings& settings, const FilterSettings& defaults,
    const minihost::Module& module, int32_t width, int32_t height);

} // namespace ornavel::frei0r
