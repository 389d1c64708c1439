/*
 * Runs parameter set-up against FakeHost and checks the records it registers, down to the bytes
 * that no field accounts for. Named fields are compared one by one; NameIs and ValuePartRestZero
 * then require the rest of the name and of the value part to be zero. A second test has the host
 * refuse a registration and checks what is left behind.
 */
#include "params/DefineParameters.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ornavel::test {

namespace {
    // Every byte of the record beyond what a test names must be zero.
    bool AllZeroFrom(const void* start, size_t size)
    {
        // Reading as unsigned char is allowed for any object. A size of 0 counts as all zero.
        const auto* bytes = static_cast<const unsigned char*>(start);
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }

    template <typename Def> bool ValuePartRestZero(const ParamRecord& record)
    {
        // Def must be the type the record uses, as its size decides where the check starts. Bytes
        // inside Def are left to the caller.
        const auto* start = reinterpret_cast<const unsigned char*>(&record.value) + sizeof(Def);
        return AllZeroFrom(start, sizeof(ParamValue) - sizeof(Def));
    }

    bool NameIs(const ParamRecord& record, const char* name)
    {
        const size_t length = std::strlen(name);
        // Compares without the terminator, then requires zeros to the end of the field, so
        // leftover bytes after a short name fail. name must not be longer than kParamNameSize, or
        // the subtraction wraps.
        return std::memcmp(record.name, name, length) == 0
            && AllZeroFrom(record.name + length, kParamNameSize - length);
    }
} // namespace

TEST(DefineParameters, RegistersTheFiveParametersInOrder)
{
    FakeHost host;
    // A value that set-up would not produce, so the 6 below shows that the count was written.
    host.callResult.paramCount = 99;
    ASSERT_EQ(host.Call(kCommandParamSetup), kHostErrNone);
    EXPECT_EQ(host.callResult.paramCount, 6);
    ASSERT_EQ(host.registered.size(), 5u);

    const ParamRecord& center = host.registered[0];
    EXPECT_EQ(center.identifier, 1);
    EXPECT_EQ(center.typeCode, 6);
    EXPECT_TRUE(NameIs(center, "Center"));
    // In 16.16 fixed point 0x32 is 50, so both coordinates and their defaults are 50.0.
    EXPECT_EQ(center.value.point.xValue, 0x00320000);
    EXPECT_EQ(center.value.point.yValue, 0x00320000);
    EXPECT_EQ(center.value.point.restrictBounds, 0);
    EXPECT_EQ(center.value.point.xDefault, 0x00320000);
    EXPECT_EQ(center.value.point.yDefault, 0x00320000);
    EXPECT_TRUE(ValuePartRestZero<PointDef>(center));

    const ParamRecord& size = host.registered[1];
    const FixedSliderDef& slider = size.value.fixedSlider;
    EXPECT_EQ(size.identifier, 2);
    EXPECT_EQ(size.typeCode, 2);
    EXPECT_TRUE(NameIs(size, "Size"));
    // 0x14 is 20, the starting size, and must equal defaultValue below.
    EXPECT_EQ(slider.value, 0x00140000);
    EXPECT_TRUE(AllZeroFrom(slider.valueText, kParamTextSize));
    EXPECT_TRUE(AllZeroFrom(slider.valueDescription, kParamTextSize));
    EXPECT_EQ(slider.validMin, 0x00010000);
    EXPECT_EQ(slider.validMax, 0x03E80000); // 1000 although the slider stops at 100
    EXPECT_EQ(slider.sliderMin, 0x00010000);
    EXPECT_EQ(slider.sliderMax, 0x00640000);
    EXPECT_EQ(slider.defaultValue, 0x00140000);
    EXPECT_EQ(slider.precision, 1);
    EXPECT_EQ(slider.displayFlags, 0);
    EXPECT_TRUE(ValuePartRestZero<FixedSliderDef>(size));

    const ParamRecord& mirroring = host.registered[2];
    EXPECT_EQ(mirroring.identifier, 3);
    EXPECT_EQ(mirroring.typeCode, 7);
    EXPECT_TRUE(NameIs(mirroring, "Mirroring"));
    // Choices count from 1: Flower is the sixth of the nine names between the bars below.
    EXPECT_EQ(mirroring.value.popup.value, 6);
    EXPECT_EQ(mirroring.value.popup.numChoices, 9);
    EXPECT_EQ(mirroring.value.popup.defaultValue, 6); // "Flower", not 1
    EXPECT_STREQ(mirroring.value.popup.choices,
        "Unfold|Wheel|Fish Head|Can Meas|Flip Flop|Flower|Dia Cross|Flipper|Starlish");
    EXPECT_TRUE(ValuePartRestZero<PopupDef>(mirroring));

    const ParamRecord& rotation = host.registered[3];
    EXPECT_EQ(rotation.identifier, 4);
    EXPECT_EQ(rotation.typeCode, 3);
    EXPECT_TRUE(NameIs(rotation, "Rotation"));
    EXPECT_EQ(rotation.value.angle.value, 0);
    EXPECT_EQ(rotation.value.angle.defaultValue, 0);
    EXPECT_TRUE(ValuePartRestZero<AngleDef>(rotation));

    const ParamRecord& floating = host.registered[4];
    EXPECT_EQ(floating.identifier, 5);
    EXPECT_EQ(floating.typeCode, 4);
    EXPECT_TRUE(NameIs(floating, "")); // the text the user reads is the label
    EXPECT_EQ(floating.value.checkbox.value, 0);
    EXPECT_EQ(floating.value.checkbox.defaultValue, 0);
    EXPECT_STREQ(floating.value.checkbox.label, "Floating Center");
    EXPECT_TRUE(ValuePartRestZero<CheckboxDef>(floating));
}

TEST(DefineParameters, RefusedRegistrationStopsAndReturnsTheHostCode)
{
    FakeHost host;
    host.callResult.paramCount = 42;
    host.refuseRegistrationAt = 2;
    host.refuseRegistrationCode = 7;
    // The host's own code comes back unchanged, and its list holds two records, not five.
    // paramCount keeps the 42 set above, so a refused set-up leaves the count alone.
    EXPECT_EQ(host.Call(kCommandParamSetup), 7);
    EXPECT_EQ(host.registered.size(), 2u);
    EXPECT_EQ(host.callResult.paramCount, 42);
}

} // namespace ornavel::test
