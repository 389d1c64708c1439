/*
 * Checks how the effect answers the host's commands: which ones do nothing, which ones fail
 * without their records, what global setup writes, and what becomes of an exception. The tests
 * send a command through a FakeHost of their own or call MainEntry directly with null records,
 * then look at the returned code and the call result. The packing of the version word is checked
 * here too, because global setup hands that word to the host.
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
        // A nonzero fill makes a stray write show even if it stores zeros, which a cleared record
        // would hide.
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
    // Bits 0 to 30 start set, so merging the version in with OR would leave 0x7FFFFFFF; the word
    // has to be assigned.
    host.callResult.version = 0x7FFFFFFF;
    host.callResult.flags = 0x1;
    // Bits set beforehand must survive: 0x80000001 with the effect's own 0x08001400 gives the
    // 0x88001401 expected below.
    host.callResult.flags2 = static_cast<int32_t>(0x80000001u);
    EXPECT_EQ(host.Call(kCommandGlobalSetup), kHostErrNone);
    EXPECT_EQ(host.callResult.version, kVersionWord);
    EXPECT_EQ(host.callResult.flags, 0x02080041);
    EXPECT_EQ(static_cast<uint32_t>(host.callResult.flags2), 0x88001401u);
}

// The host's packing, at the ends of each field, and back; the project's own
// version is checked to fit when it is compiled (EffectInfo.h).
TEST(MainEntry, VersionWordPacksAndUnpacksEachField)
{
    struct Case {
        VersionFields fields;
        int32_t word;
    };
    // For { 2, 3, 1, 3, 7 } the parts are 2 << 19, 3 << 15, 1 << 11, 3 << 9 and 7, which add up to
    // 0x118E07. The largest values fill bits 0 to 30 and leave the sign bit clear.
    const Case cases[] = {
        { { 0, 0, 0, 0, 0 }, 0 },
        { { 0, 0, 0, 0, 511 }, 0x000001FF },
        { { 0, 0, 0, 3, 0 }, 0x00000600 },
        { { 0, 0, 15, 0, 0 }, 0x00007800 },
        { { 0, 15, 0, 0, 0 }, 0x00078000 },
        { { 2, 3, 1, 3, 7 }, 0x00118E07 },
        { { 4095, 15, 15, 3, 511 }, 0x7FFFFFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_TRUE(FitsVersionWord(c.fields));
        const VersionFields& f = c.fields;
        EXPECT_EQ(PackVersion(f.major, f.minor, f.fix, f.stage, f.build), c.word);
        EXPECT_EQ(UnpackVersion(c.word), c.fields);
    }
    // One past the largest value of each field in turn, then a negative one.
    EXPECT_FALSE(FitsVersionWord({ 4096, 0, 0, 0, 0 }));
    EXPECT_FALSE(FitsVersionWord({ 1, 16, 0, 0, 0 }));
    EXPECT_FALSE(FitsVersionWord({ 1, 0, 16, 0, 0 }));
    EXPECT_FALSE(FitsVersionWord({ 1, 0, 0, 4, 0 }));
    EXPECT_FALSE(FitsVersionWord({ 1, 0, 0, 0, 512 }));
    EXPECT_FALSE(FitsVersionWord({ 1, -1, 0, 0, 0 }));
    EXPECT_EQ(UnpackVersion(kVersionWord),
        (VersionFields { kMajorVersion, kMinorVersion, kFixVersion, kStageVersion, kBuildVersion }));
}

TEST(MainEntry, ExceptionFromAHostCallbackBecomesACode)
{
    // A host whose callback throws (as a C++ host double can) must not see it
    // come back out of MainEntry.
    FakeHost host;
    host.utilities.registerParam
        = [](HostEffectRef, int32_t, const ParamRecord*) -> HostError { throw std::bad_alloc(); };
    EXPECT_EQ(host.Call(kCommandParamSetup), kHostErrOutOfMemory);
}

} // namespace ornavel::test
