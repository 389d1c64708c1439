// The effect's parameters by index in the parameter array. Each index is also
// the identifier the host stores in its projects, so these never change.
#pragma once

#include <cstdint>

namespace ornavel {

enum ParamIndex : int32_t {
    kParamInput = 0,
    kParamCenter = 1,
    kParamSize = 2,
    kParamMirroring = 3,
    kParamRotation = 4,
    kParamFloatingCenter = 5,
    kParamCount = 6 // the five parameters and the input layer
};

// The parameters the effect registers: every index but the input layer's.
inline constexpr int32_t kDefinedParamCount = kParamCount - kParamCenter;

// The mirroring styles, as the popup numbers them.
enum class MirrorStyle : int32_t {
    Unfold = 1,
    Wheel = 2,
    FishHead = 3,
    CanMeas = 4,
    FlipFlop = 5,
    Flower = 6,
    DiaCross = 7,
    Flipper = 8,
    Starlish = 9
};

inline constexpr const char* kMirroringChoices
    = "Unfold|Wheel|Fish Head|Can Meas|Flip Flop|Flower|Dia Cross|Flipper|Starlish";
inline constexpr int32_t kMirroringChoiceCount = 9;

} // namespace ornavel
