/*
 * Builds the records that describe the effect's controls and hands them to the host one by one.
 * MakeParameterRecords fills a caller's array without touching the host; DefineParameters
 * registers that array in order and reports the count last. Array slot i holds the parameter with
 * index i + 1, because index 0 belongs to the input layer.
 */
#include "params/DefineParameters.h"

#include "host/HostErrors.h"
#include "params/ParamIndex.h"

#include <cstring>

namespace ornavel {

namespace {

    // Whole numbers to 16.16 fixed point: 50 becomes 3276800. The product must fit in 32 bits, so
    // whole has to stay within -32768..32767.
    constexpr HostFixed Fixed(int32_t whole) { return whole * 65536; }

    // A record all zero but for its type, name and identifier. The name keeps
    // at most 31 characters, the rest of the field zero.
    ParamRecord StartRecord(int32_t typeCode, const char* name, int32_t identifier)
    {
        ParamRecord record;
        std::memset(&record, 0, sizeof record);
        record.typeCode = typeCode;
        // strncpy zero-fills the rest of the field but writes no terminator when the name fills
        // it, so the last byte is set by hand.
        std::strncpy(record.name, name, kParamNameSize);
        record.name[kParamNameSize - 1] = '\0';
        record.identifier = identifier;
        return record;
    }

} // namespace

void MakeParameterRecords(ParamRecord (&records)[kDefinedParamCount])
{
    ParamRecord& center = records[0];
    center = StartRecord(kParamTypePoint, "Center", kParamCenter);
    center.value.point.xValue = Fixed(50);
    center.value.point.yValue = Fixed(50);
    center.value.point.restrictBounds = 0; // the centre may lie outside the layer
    center.value.point.xDefault = Fixed(50); // per cent of the layer
    center.value.point.yDefault = Fixed(50);

    ParamRecord& size = records[1];
    size = StartRecord(kParamTypeFixedSlider, "Size", kParamSize);
    FixedSliderDef& slider = size.value.fixedSlider;
    slider.value = Fixed(20);
    slider.validMin = Fixed(1);
    slider.validMax = Fixed(1000);
    slider.sliderMin = Fixed(1);
    slider.sliderMax = Fixed(100);
    slider.defaultValue = Fixed(20);
    slider.precision = 1;
    slider.displayFlags = 0;

    ParamRecord& mirroring = records[2];
    mirroring = StartRecord(kParamTypePopup, "Mirroring", kParamMirroring);
    mirroring.value.popup.value = static_cast<int32_t>(MirrorStyle::Flower);
    mirroring.value.popup.numChoices = kMirroringChoiceCount;
    // The default is stored in 16 bits, unlike the current value above, hence the different cast.
    mirroring.value.popup.defaultValue = static_cast<int16_t>(MirrorStyle::Flower);
    mirroring.value.popup.choices = kMirroringChoices;

    ParamRecord& rotation = records[3];
    rotation = StartRecord(kParamTypeAngle, "Rotation", kParamRotation);
    rotation.value.angle.value = 0;
    rotation.value.angle.defaultValue = 0;

    // The check box has no name of its own; the user reads its label.
    ParamRecord& floating = records[4];
    floating = StartRecord(kParamTypeCheckbox, "", kParamFloatingCenter);
    floating.value.checkbox.value = 0;
    floating.value.checkbox.defaultValue = 0;
    floating.value.checkbox.label = "Floating Center";
}

void DefineParameters(const CallInfo& callInfo, CallResult& callResult)
{
    const HostUtilities& utilities = Require(callInfo.utilities);
    if (utilities.registerParam == nullptr)
        ThrowHostError();

    ParamRecord records[kDefinedParamCount];
    MakeParameterRecords(records);
    for (const ParamRecord& record : records)
        CheckHost(utilities.registerParam(callInfo.effect, -1, &record));
    // Set only after every registration has succeeded. The input layer is counted too, so five
    // records give 6.
    callResult.paramCount = kParamCount;
}

} // namespace ornavel
