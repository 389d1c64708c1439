// Parameter values as a check-out hands them back.
#include "mapping/TruncateToInt32.h"
#include "minihost/CallState.h"

#include <cmath>
#include <limits>

namespace minihost {

// Builds the parameter record that a check-out at a given frame hands back. RecordAt answers the
// input index from the call's input world; for other indices it copies the stored record, then
// replaces its value with the one evaluated at the frame, sending fractional values through
// RoundToFixed. That function clamps to the int32_t range, so 40000.0 gives 2147483647.
HostFixed RoundToFixed(double value)
{
    const double rounded = std::round(value * 65536.0); // half away from zero
    // Negated so that NaN, which fails the comparison, also returns here and never reaches the
    // conversion.
    if (!(rounded >= static_cast<double>(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (rounded > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return ornavel::TruncateToInt32(rounded);
}

ParamRecord RecordAt(const CallState& state, int32_t index, double frame)
{
    ParamRecord record {};
    using namespace ornavel;
    if (index == kParamInput) {
        record.typeCode = kParamTypeLayer;
        record.value.layer = state.input;
        return record;
    }
    // The list has no entry for the input, so kParamCenter is element 0. Copying the whole record
    // first keeps the fields that the switch leaves alone.
    record = (*state.parameters)[static_cast<size_t>(index - kParamCenter)].record;
    const EffectParams& values = *state.values;
    switch (index) {
    case kParamCenter: {
        // Center is kept in full-resolution pixels and handed back in pixels
        // of the input world.
        const Point center = values.center->At(frame);
        record.value.point.xValue = RoundToFixed(center.x * state.centerScaleX);
        record.value.point.yValue = RoundToFixed(center.y * state.centerScaleY);
        break;
    }
    case kParamSize:
        record.value.fixedSlider.value = RoundToFixed(values.size->At(frame));
        break;
    case kParamMirroring:
        record.value.popup.value = TruncateToInt32(values.mirroring->HeldAt(frame));
        break;
    case kParamRotation:
        record.value.angle.value = RoundToFixed(values.rotation->At(frame));
        break;
    case kParamFloatingCenter:
        record.value.checkbox.value = values.floating->HeldAt(frame) != 0.0 ? 1 : 0;
        break;
    default:
        break;
    }
    return record;
}

} // namespace minihost
