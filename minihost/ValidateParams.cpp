// The valid range and the default of each parameter, taken from the module's
// own definitions where it gives one.
#include "minihost/MiniHost.h"

#include <cmath>
#include <sstream>

namespace minihost {

namespace {

    // Ten significant digits keep a refused value recognisable: 100000.25 prints in full, where
    // the stream's default of six would show 100000.
    std::string Number(double value)
    {
        std::ostringstream text;
        text.precision(10);
        text << value;
        return text.str();
    }

    // One keyframe value of a parameter; a constant names no frame.
    template <typename Rule>
    void Check(double value, double frame, bool constant, const std::string& name, Rule valid,
        const std::string& rule)
    {
        // The first value that breaks its rule throws, so later keyframes and parameters go
        // unreported.
        if (!valid(value))
            throw InputError(name + ": " + Number(value)
                + (constant ? std::string() : " at frame " + Number(frame)) + " " + rule);
    }

    // Tests the values at the keyframes only, not what lies between them.
    template <typename Rule>
    void CheckEach(const Animated& values, const std::string& name, Rule valid, const std::string& rule)
    {
        for (const Keyframe& key : values.keys())
            Check(key.value, key.frame, values.IsConstant(), name, valid, rule);
    }

    // The bound is the one ToFixed16 starts with; that function also refuses values just below
    // 32768 that round up to it.
    bool FitsFixed(double v) { return std::isfinite(v) && std::fabs(v) < 32768.0; }
    constexpr const char* kFixedRule = "must be a finite number with |v| < 32768";

} // namespace

// Definitions are stored from kParamCenter on, so that index maps to element 0. An index outside
// the table makes at() throw, including one below kParamCenter, which wraps to a huge size_t.
const ParameterDefinition& Module::parameter(ornavel::ParamIndex index) const
{
    return parameters_.at(static_cast<size_t>(index - ornavel::kParamCenter));
}

EffectParams Module::WithDefaults(const EffectParams& params, int32_t inputWidth, int32_t inputHeight) const
{
    using namespace ornavel;
    // The explicit reference return type matters: a lambda returning a copy would leave center
    // below referring to a destroyed temporary.
    const auto value = [&](ParamIndex index) -> const ParamValue& { return parameter(index).record.value; };
    const PointDef& center = value(kParamCenter).point;
    EffectParams all = params;
    // The default is a 16.16 percentage of the input's size, turned into pixels: 3276800 is 50 per
    // cent, which gives 960 at a width of 1920.
    if (!all.center)
        all.center = AnimatedPoint(Point { center.xDefault / 65536.0 / 100.0 * inputWidth,
            center.yDefault / 65536.0 / 100.0 * inputHeight });
    if (!all.size)
        all.size = Animated(value(kParamSize).fixedSlider.defaultValue / 65536.0);
    // A popup's default is a plain choice number, so unlike the slider and the angle it is not
    // divided by 65536.
    if (!all.mirroring)
        all.mirroring = Animated(value(kParamMirroring).popup.defaultValue);
    if (!all.rotation)
        all.rotation = Animated(value(kParamRotation).angle.defaultValue / 65536.0);
    if (!all.floating)
        all.floating = Animated(value(kParamFloatingCenter).checkbox.defaultValue != 0 ? 1.0 : 0.0);
    return all;
}

// Parameters left unset are skipped, so this works before or after WithDefaults.
void Module::Validate(const EffectParams& params) const
{
    if (params.center) {
        const bool constant = params.center->IsConstant();
        for (const PointKeyframe& key : params.center->keys()) {
            Check(key.x, key.frame, constant, "Center x", FitsFixed, kFixedRule);
            Check(key.y, key.frame, constant, "Center y", FitsFixed, kFixedRule);
        }
    }
    if (params.size) {
        const FixedSliderDef& slider = parameter(ornavel::kParamSize).record.value.fixedSlider;
        const double low = slider.validMin / 65536.0;
        const double high = slider.validMax / 65536.0;
        // Both ends are allowed. NaN fails the comparisons and is refused without a test of its
        // own.
        CheckEach(
            *params.size, "Size", [&](double v) { return v >= low && v <= high; },
            "is outside its valid range " + Number(low) + " to " + Number(high));
    }
    if (params.mirroring) {
        // Choices count from 1. With 4 choices, 2.5 fails the floor test, 5 and infinity fail the
        // upper bound, and NaN equals nothing.
        const int32_t choices = parameter(ornavel::kParamMirroring).record.value.popup.numChoices;
        CheckEach(
            *params.mirroring, "Mirroring",
            [&](double v) { return v == std::floor(v) && v >= 1 && v <= choices; },
            "must be a whole number from 1 to " + std::to_string(choices));
    }
    if (params.rotation)
        CheckEach(*params.rotation, "Rotation", FitsFixed, kFixedRule);
    if (params.floating)
        CheckEach(
            *params.floating, "Floating Center", [](double v) { return v == 0.0 || v == 1.0; },
            "must be 0 or 1");
}

} // namespace minihost
