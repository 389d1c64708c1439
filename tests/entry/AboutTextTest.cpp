#include "entry/AboutText.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ornavel::test {

namespace {
    const std::string kExpected = "Verquin Effects HD 1.8.9\rVQ Ornavel, v1.10  (Win x64)\r"
                                  "Copyright 2026 Verquin Effects.\r\rKaleidoscope pattern generator.";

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

} // namespace ornavel::test
