/*
 * Checks error translation in both directions. CatchHostErrors turns whatever a callable throws
 * into a returned code, while CheckHost and Require turn a refusal or a null pointer into a throw,
 * which ThrownCode hands back for comparison, with std::nullopt when nothing was thrown.
 */
#include "host/HostErrors.h"
#include "support/ThrownCode.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace ornavel::test {

TEST(CatchHostErrors, MapsWhatIsThrownToACode)
{
    EXPECT_EQ(CatchHostErrors([]() -> HostError { return 7; }), 7);
    EXPECT_EQ(CatchHostErrors([]() -> HostError { throw std::bad_alloc(); }), kHostErrOutOfMemory);
    // A thrown int32_t is itself the code, so -3 comes back unchanged.
    EXPECT_EQ(CatchHostErrors([]() -> HostError { throw int32_t { -3 }; }), -3);
    EXPECT_EQ(CatchHostErrors([]() -> HostError { ThrowHostError(); }), kHostErrInternal);
    EXPECT_EQ(CatchHostErrors([]() -> HostError { throw std::runtime_error("x"); }), kHostErrInternal);
    EXPECT_EQ(CatchHostErrors([]() -> HostError { throw 1.5; }), kHostErrInternal);
}

TEST(CheckHost, PassesARefusalOnWithTheHostsCodeAndLetsSuccessThrough)
{
    EXPECT_EQ(ThrownCode([] { CheckHost(kHostErrNone); }), std::nullopt);
    EXPECT_EQ(ThrownCode([] { CheckHost(17); }), 17);
    EXPECT_EQ(ThrownCode([] { CheckHost(-3); }), -3);
    int value = 5;
    EXPECT_EQ(&Require(&value), &value);
    EXPECT_EQ(ThrownCode([] { Require(static_cast<int*>(nullptr)); }), kHostErrInternal);
}

} // namespace ornavel::test
