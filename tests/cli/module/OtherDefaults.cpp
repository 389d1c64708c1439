// A stand-in effect module for the renderer's tests: the real module in every
// respect except the parameters it registers, whose defaults, range and one
// style name differ. Whatever the renderer states of a parameter's range,
// default or style names must follow it, since none of that is the
// renderer's to write down.
#include "RealModule.h"

namespace {

using ornavel::test::RealExport;

constexpr HostFixed Fixed(int32_t whole) { return whole * 65536; }

// The last style renamed; the module still renders it as its own.
constexpr const char* kChoices = "Unfold|Wheel|Fish Head|Can Meas|Flip Flop|Flower|Dia Cross|Flipper|Tulip";

// Parameter set-up runs on one thread, inside one call: the host's callback
// is kept for that call.
HostError (*hostRegister)(HostEffectRef, int32_t, const ParamRecord*) = nullptr;

HostError RegisterOther(HostEffectRef effect, int32_t index, const ParamRecord* given)
{
    ParamRecord record = *given;
    switch (record.identifier) {
    case 1: // Center
        record.value.point.xDefault = Fixed(25);
        record.value.point.yDefault = Fixed(75);
        break;
    case 2: // Size
        record.value.fixedSlider.validMin = Fixed(2);
        record.value.fixedSlider.validMax = Fixed(500);
        record.value.fixedSlider.value = record.value.fixedSlider.defaultValue = Fixed(35);
        break;
    case 3: // Mirroring
        record.value.popup.value = record.value.popup.defaultValue = 2;
        record.value.popup.choices = kChoices;
        break;
    case 4: // Rotation
        record.value.angle.value = record.value.angle.defaultValue = Fixed(15);
        break;
    case 5: // Floating Center
        record.value.checkbox.value = record.value.checkbox.defaultValue = 1;
        break;
    default:
        break;
    }
    return hostRegister(effect, index, &record);
}

} // namespace

extern "C" HostError MainEntry(int32_t command, CallInfo* callInfo, CallResult* callResult, ParamArray params,
    World* output, void* extra)
{
    const auto real = RealExport<MainEntryFunction>("MainEntry");
    if (real == nullptr)
        return kHostErrInternal;
    if (command != kCommandParamSetup || callInfo == nullptr || callInfo->utilities == nullptr
        || callInfo->utilities->registerParam == nullptr)
        return real(command, callInfo, callResult, params, output, extra);
    HostUtilities utilities = *callInfo->utilities;
    hostRegister = utilities.registerParam;
    utilities.registerParam = RegisterOther;
    CallInfo call = *callInfo;
    call.utilities = &utilities;
    return real(command, &call, callResult, params, output, extra);
}
