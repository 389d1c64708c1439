// What a parameter check-out hands the module: values at frame t / step in
// 16.16 rounded half away from zero, "Center" in pixels of the input world.
#include "minihost/CallState.h"
#include "minihost/TestModule.h"

#include <gtest/gtest.h>

namespace minihost {
namespace {

    // Calls the check-out functions directly on a CallState, without running an effect. The state
    // points at the fixture's own values, faults and counters, so a test can change faults halfway
    // and the next call sees it.
    class ParamCheckout : public ::testing::Test {
    protected:
        ParamCheckout()
        {
            state.faults = &faults;
            state.parameters = &test::LoadedModule().parameters();
            state.values = &values;
            // The two scales differ so that mixing up x and y gives a wrong number.
            state.centerScaleX = 1.0 / 2;
            state.centerScaleY = 1.0 / 3;
            state.paramCheckouts = &checkouts;
            state.paramReleases = &releases;
            callInfo = MakeCallInfo(state, suiteAccess);
        }

        ParamRecord Checkout(int32_t index, int32_t time, HostError expected = kHostErrNone)
        {
            // Zeroed first, so that after a refused check-out a test can tell that nothing was
            // written. With step 100, time 50 means frame 0.5; 2400 is the time scale.
            ParamRecord record {};
            EXPECT_EQ(Utilities().checkoutParam(state.handle(), index, time, 100, 2400, &record), expected);
            return record;
        }

        // In the order of check-out indexes 1 to 5. A point keyframe is frame, x, y.
        EffectParams values {
            // every parameter set, as the host resolves them
            AnimatedPoint(std::vector<PointKeyframe> { { 0, 101, 50 }, { 2, 301, 50 } }),
            Animated(std::vector<Keyframe> { { 0, 20.3 }, { 4, 60.3 } }),
            Animated(std::vector<Keyframe> { { 0, 2 }, { 3, 7 } }),
            Animated(-0.5 / 65536),
            Animated(1.0),
        };
        Faults faults;
        int checkouts = 0;
        int releases = 0;
        CallState state;
        HostSuiteAccess suiteAccess {};
        CallInfo callInfo {};
    };

    TEST_F(ParamCheckout, HandsBackValuesAtTheFrameOfTheTime)
    {
        // Time 50 with step 100 is frame 0.5.
        const ParamRecord center = Checkout(1, 50);
        EXPECT_EQ(center.identifier, 1);
        EXPECT_EQ(center.typeCode, kParamTypePoint);
        // Frame 0.5 is a quarter of the way from frame 0 to 2, so x is 101 + 200 / 4 = 151 before
        // scaling.
        EXPECT_EQ(center.value.point.xValue, 4947968); // 151 / 2 = 75.5
        EXPECT_EQ(center.value.point.yValue, 1092267); // 50 / 3 = 16.6667, 1092266.67
        EXPECT_EQ(Checkout(2, 0).value.fixedSlider.value, 1330381); // 20.3 * 65536 = 1330380.8
        // Frame 1 of 4: 20.3 + 40 / 4 = 30.3, which is 1985740.8 in 16.16 and rounds up.
        EXPECT_EQ(Checkout(2, 100).value.fixedSlider.value, 1985741); // 30.3
        // Frame 2.99. Blending the keyframes 2 and 7 would already give nearly 7, but a choice
        // holds until its next keyframe.
        EXPECT_EQ(Checkout(3, 299).value.popup.value, 2); // held until frame 3
        EXPECT_EQ(Checkout(3, 300).value.popup.value, 7);
        EXPECT_EQ(Checkout(4, 0).value.angle.value, -1); // -0.5 rounds away from zero
        EXPECT_EQ(Checkout(5, 0).value.checkbox.value, 1);
        EXPECT_EQ(Checkout(0, 0).typeCode, kParamTypeLayer);
    }

    TEST_F(ParamCheckout, CountsRecordsOutAndBack)
    {
        ParamRecord a {}, b {};
        ASSERT_EQ(Utilities().checkoutParam(state.handle(), 2, 0, 100, 2400, &a), kHostErrNone);
        ASSERT_EQ(Utilities().checkoutParam(state.handle(), 4, 0, 100, 2400, &b), kHostErrNone);
        EXPECT_EQ(Utilities().releaseParam(state.handle(), &a), kHostErrNone);
        EXPECT_EQ(checkouts, 2);
        EXPECT_EQ(releases, 1);
        // A record can go back once. The refused release is not counted either: after b the total
        // is 2, not 3.
        EXPECT_EQ(Utilities().releaseParam(state.handle(), &a), kBadCallbackArgument); // not out any more
        EXPECT_EQ(Utilities().releaseParam(state.handle(), &b), kHostErrNone);
        EXPECT_EQ(releases, 2);

        faults.failParamCheckoutAt = 2;
        faults.code = 55;
        // The injected code reaches the caller as it is, the record stays zeroed and the failed
        // check-out is not counted.
        const ParamRecord untouched = Checkout(2, 0, 55);
        EXPECT_EQ(untouched.typeCode, 0);
        EXPECT_EQ(checkouts, 2);
        // One past the last parameter, and one before the layer. The fault is still set, yet the
        // answer must be the bad argument and not 55.
        Checkout(6, 0, kBadCallbackArgument);
        Checkout(-1, 0, kBadCallbackArgument);
    }

} // namespace
} // namespace minihost
