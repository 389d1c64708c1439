#include "entry/AboutText.h"
#include "entry/EffectInfo.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace ornavel::test {

namespace {
    const std::string kExpected = "Verquin Effects HD 1.8.9\rVQ Ornavel, v" + std::to_string(kMajorVersion)
        + "." + std::to_string(kMinorVersion)
        + "  (Win x64)\rCopyright 2026 Verquin Effects.\r\rKaleidoscope pattern generator.";

    std::string About(const std::string& hostMessage)
    {
        FakeHost host;
        std::strncpy(host.callResult.message, hostMessage.c_str(), kMessageSize - 1);
        EXPECT_EQ(host.Call(kCommandAbout), kHostErrNone);
        return std::string(host.callResult.message, strnlen(host.callResult.message, kMessageSize));
    }
} // namespace

TEST(AboutText, WithoutHostMessageEndsWithTheDescription) { EXPECT_EQ(About(""), kExpected); }

TEST(AboutText, HostMessageFollowsTheDescription)
{
    EXPECT_EQ(About("Registered to Ada"), kExpected + "Registered to Ada");
    // Format characters in the host's text are printed, not interpreted.
    EXPECT_EQ(About("100%s %n"), kExpected + "100%s %n");
}

TEST(AboutText, LongTextIsCutAt255)
{
    const std::string fits(255 - kExpected.size(), 'x');
    EXPECT_EQ(About(fits), kExpected + fits);
    const std::string longer(255, 'y');
    const std::string text = About(longer);
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text, (kExpected + longer).substr(0, 255));
}

TEST(AboutText, UnterminatedHostMessageIsReadOnlyToItsSize)
{
    // All 256 bytes filled and no terminator: the print must neither read nor
    // write past the buffers (ASan watches both).
    FakeHost host;
    std::memset(host.callResult.message, 'z', kMessageSize);
    EXPECT_EQ(host.Call(kCommandAbout), kHostErrNone);
    const std::string text(host.callResult.message);
    EXPECT_EQ(text, (kExpected + std::string(256, 'z')).substr(0, 255));
}

namespace {

    // A print that fails the first time it is called and writes nothing.
    int printCalls = 0;
    int FailFirstPrint(char* buffer, const char* format, ...)
    {
        if (printCalls++ == 0)
            return -1;
        va_list values;
        va_start(values, format);
        const int length = std::vsprintf(buffer, format, values);
        va_end(values);
        return length;
    }

    // Leaves this text on the stack below the caller's frame, where the
    // about text's buffer will lie.
    [[gnu::noinline]] void DirtyTheStack()
    {
        volatile char junk[4096];
        for (char& c : const_cast<char(&)[4096]>(junk))
            c = 'Q';
    }

} // namespace

TEST(AboutText, APrintThatWritesNothingLeavesAnEmptyMessage)
{
    // Not whatever the stack held: the buffer starts empty.
    FakeHost host;
    host.utilities.formatPrint = FailFirstPrint;
    printCalls = 0;
    DirtyTheStack();
    EXPECT_EQ(host.Call(kCommandAbout), kHostErrNone);
    EXPECT_EQ(printCalls, 2);
    EXPECT_STREQ(host.callResult.message, "");
}

} // namespace ornavel::test
