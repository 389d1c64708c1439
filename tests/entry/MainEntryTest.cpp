/*
 * Calls the effect's main entry as a host would and checks the codes and records it hands back:
 * commands it has no handler for, missing records, global setup and a throwing host callback.
 * FakeHost supplies the records and callbacks, and a fresh one per case keeps results from
 * carrying over.
 */
#include "entry/EffectInfo.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace ornavel::test {

TEST(MainEntry, CommandsWithoutHandlerTouchNothingAndSucceed)
{
    for (int32_t command : { -1, 2, 3, 5, 12, 25, 1000, INT32_MIN }) {
        FakeHost host;
        // A non-zero fill makes even a stray write of zero visible.
        std::memset(&host.callResult, 0xA5, sizeof host.callResult);
        CallResult before = host.callResult;
        EXPECT_EQ(host.Call(command), kHostErrNone) << command;
        EXPECT_EQ(std::memcmp(&before, &host.callResult, sizeof before), 0) << command;
        EXPECT_TRUE(host.registered.empty());
        // Nothing is read either: null records are fine.
        EXPECT_EQ(MainEntry(command, nullptr, nullptr, nullptr, nullptr, nullptr), kHostErrNone) << command;
    }
}

TEST(MainEntry, CommandsThatNeedTheirRecordsReport516WithoutThem)
{
    for (int32_t command : { kCommandAbout, kCommandGlobalSetup, kCommandParamSetup })
        EXPECT_EQ(MainEntry(command, nullptr, nullptr, nullptr, nullptr, nullptr), kHostErrInternal)
            << command;
}

TEST(MainEntry, GlobalSetupReplacesVersionAndKeepsHostFlagBits)
{
    FakeHost host;
    host.callResult.version = 0x7FFFFFFF;
    host.callResult.flags = 0x1;
    host.callResult.flags2 = static_cast<int32_t>(0x80000001u);
    EXPECT_EQ(host.Call(kCommandGlobalSetup), kHostErrNone);
    EXPECT_EQ(host.callResult.version, 0x000D0600);
    // The effect's bits are added to the host's: 0x02080040 with 0x1, and below 0x08001400 with
    // 0x80000001. The version, in contrast, is replaced whole.
    EXPECT_EQ(host.callResult.flags, 0x02080041);
    EXPECT_EQ(static_cast<uint32_t>(host.callResult.flags2), 0x88001401u);
}

TEST(MainEntry, VersionWordPacksOneTen)
{
    // In 0x000D0600, the version global setup reports, these shifts find 1, 10 and 3.
    EXPECT_EQ(kVersionWord >> 19, kMajorVersion);
    EXPECT_EQ((kVersionWord >> 15) & 0xF, kMinorVersion);
    EXPECT_EQ((kVersionWord >> 9) & 0x3, kStageVersion);
}

TEST(MainEntry, ExceptionFromAHostCallbackBecomesACode)
{
    // A host whose callback throws (as a C++ host double can) must not see it
    // come back out of MainEntry.
    FakeHost host;
    // Having no captures, the lambda converts to the plain function pointer the host table holds.
    host.utilities.registerParam
        = [](HostEffectRef, int32_t, const ParamRecord*) -> HostError { throw std::bad_alloc(); };
    EXPECT_EQ(host.Call(kCommandParamSetup), kHostErrOutOfMemory);
}

} // namespace ornavel::test
