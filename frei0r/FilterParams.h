// The effect's five parameters as a frei0r host sees them: every value lies
// in 0..1 (a position is two of them), and each is mapped onto the value the
// effect's own parameter takes. The explanations state each mapping, because
// they are all a host shows its user.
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
    kFilterParamCount = 6
};

// The values of one filter instance, as frei0r values (each within 0..1).
struct FilterSettings {
    double centerX;
    double centerY;
    double size;
    double mirroring;
    double rotation;
    double floatingCenter;
    double threads; // a whole number of threads, 0 for every core: not a 0..1 value
};

// Defaults: the middle of the frame, 20 per cent, "Flower", 0 degrees, off,
// every core.
FilterSettings DefaultFilterSettings();

struct FilterParamInfo {
    const char* name;
    int type; // F0R_PARAM_...
    const char* explanation;
};

// The description of parameter `index`; index must be a FilterParamIndex.
const FilterParamInfo& FilterParamInfoAt(int index);

// The mappings, each for a value within 0..1.
double SizePercent(double value); // 10^(3 * value): 1 .. 1000
int32_t MirroringChoice(double value); // the nearest step of 1/8: 1 .. 9
double RotationDegrees(double value); // 360 * value
bool FloatingCenterOn(double value); // 0.5 and above
unsigned ThreadCount(double value); // the render's threads, 0 for every core

// The most threads a filter instance renders on.
inline constexpr unsigned kMaxFilterThreads = 1024;

// frei0r's own value for a parameter: what was last set, within 0..1 (the
// thread count within 0..kMaxFilterThreads, a whole number).
// `value` points at a double, or at an f0r_param_position for the centre.
void SetFilterParam(FilterSettings& settings, int index, const void* value);
void GetFilterParam(const FilterSettings& settings, int index, void* value);

// The effect's parameters for a frame of width x height pixels: the centre
// in pixels of that frame, the others mapped as above, all constant.
minihost::EffectParams ToEffectParams(const FilterSettings& settings, int32_t width, int32_t height);

} // namespace ornavel::frei0r
