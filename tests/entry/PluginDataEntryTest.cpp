/*
 * Checks the registration entry point, which describes the effect to the host by calling the
 * callback it is given. RecordRegistration keeps the arguments in a Registration, whose answer
 * field sets what the callback returns. The last test compares that registration with the property
 * list, global setup and the about text, since all four state the same facts and must not drift
 * apart.
 */
#include "entry/PropertyList.h"
#include "entry/EffectInfo.h"
#include "support/FakeHost.h"
#include "support/PropertyListReader.h"
#include "support/RegistrationRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ornavel::test {

TEST(PluginDataEntry, CallsTheCallbackOnceWithTheTenArguments)
{
    Registration registration;
    EXPECT_EQ(PluginDataEntryFunction2(&registration, RecordRegistration), kHostErrNone);
    EXPECT_EQ(registration.calls, 1);
    EXPECT_EQ(registration.hostPointer, &registration);
    EXPECT_EQ(registration.name, "VQ Ornavel");
    EXPECT_EQ(registration.matchName, "VQ Ornavel");
    EXPECT_EQ(registration.category, "Stylize");
    EXPECT_EQ(registration.entryPointName, "MainEntry");
    // The same code as the property list's kind: stored low byte first it reads T, K, F, e.
    EXPECT_EQ(registration.kind, 0x65464B54);
    EXPECT_EQ(registration.interfaceVersion, 13);
    EXPECT_EQ(registration.interfaceSubVersion, 28);
    EXPECT_EQ(registration.reserved, 8);
    EXPECT_EQ(registration.supportUrl, "https://support.example.org/ornavel");
}

TEST(PluginDataEntry, ReturnsWhatTheCallbackReturns)
{
    // Codes of different sorts, 516 among them, must come back unchanged: the host's answer is
    // passed on, not translated.
    for (HostError answer : { 1, 7, -1, 516 }) {
        Registration registration;
        registration.answer = answer;
        EXPECT_EQ(PluginDataEntryFunction2(&registration, RecordRegistration), answer);
        EXPECT_EQ(registration.calls, 1);
    }
}

TEST(PluginDataEntry, NoCallbackOrAThrowingOneGives516)
{
    EXPECT_EQ(PluginDataEntryFunction2(nullptr, nullptr), kHostErrInternal);
    const RegisterEffectCallback throwing
        = [](void*, const char*, const char*, const char*, const char*, int32_t, int32_t, int32_t, int32_t,
              const char*) -> HostError { throw std::runtime_error("host failure"); };
    EXPECT_EQ(PluginDataEntryFunction2(nullptr, throwing), kHostErrInternal);
}

TEST(PluginDataEntry, AgreesWithThePropertyListGlobalSetupAndTheAboutText)
{
    Registration registration;
    ASSERT_EQ(PluginDataEntryFunction2(&registration, RecordRegistration), kHostErrNone);
    FakeHost host;
    // Both commands go to one host, so its call result ends up holding the flags from global setup
    // and the message from the about command.
    ASSERT_EQ(host.Call(kCommandGlobalSetup), kHostErrNone);
    ASSERT_EQ(host.Call(kCommandAbout), kHostErrNone);
    const PropertyList list = ReadPropertyList(BuildPropertyList());
    const std::vector<std::string> found
        = Disagreements(list, registration, host.callResult, host.callResult.message);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);

    // The comparison is not blind: each kind of mismatch is named.
    Registration otherName = registration;
    otherName.name = "VQ Other";
    CallResult otherFlags = host.callResult;
    otherFlags.flags2 ^= 1;
    // One entry is expected for each altered copy, so a single change must not be reported as
    // several mismatches.
    EXPECT_EQ(Disagreements(list, otherName, host.callResult, host.callResult.message).size(), 1u);
    EXPECT_EQ(Disagreements(list, registration, otherFlags, host.callResult.message).size(), 1u);
    const std::string otherVersion = "VQ Ornavel, v" + std::to_string(kMajorVersion) + "."
        + std::to_string(kMinorVersion + 1) + "  (Win x64)";
    EXPECT_EQ(Disagreements(list, registration, host.callResult, otherVersion).size(), 1u);
}

} // namespace ornavel::test
