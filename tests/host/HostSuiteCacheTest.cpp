/*
 * Drives HostSuiteCache against FakeHost, whose records show what was acquired and released. The
 * cache asks the host for a suite when a slot is first requested, keeps the pointer for later
 * requests, and gives back what it holds when it is destroyed. The tests that check releases
 * therefore close the cache's scope before they read the records.
 */
#include "host/HostSuiteCache.h"
#include "support/FakeHost.h"
#include "support/ThrownCode.h"

#include <gtest/gtest.h>

#include <new>

namespace ornavel::test {

TEST(HostSuiteCache, AcquiresEachSlotWithItsExactNameAndReleasesItWithTheSame)
{
    const struct {
        SuiteSlot slot;
        const char* acquired;
        const char* released;
    } cases[] = {
        { SuiteSlot::Sampling8, "acquire PF Sampling8 Suite v1", "release PF Sampling8 Suite v1" },
        { SuiteSlot::Sampling16, "acquire PF Sampling16 Suite v1", "release PF Sampling16 Suite v1" },
        { SuiteSlot::SamplingFloat, "acquire PF SamplingFloat Suite v1",
            "release PF SamplingFloat Suite v1" },
        { SuiteSlot::Iterate8, "acquire PF Iterate8 Suite v1", "release PF Iterate8 Suite v1" },
        { SuiteSlot::Iterate16, "acquire PF iterate16 Suite v1", "release PF iterate16 Suite v1" },
        { SuiteSlot::IterateFloat, "acquire PF iterateFloat Suite v1", "release PF iterateFloat Suite v1" },
        { SuiteSlot::World, "acquire PF World Suite v2", "release PF World Suite v2" },
    };
    // A fresh host for each slot keeps the log down to that slot's own pair of entries.
    for (const auto& c : cases) {
        FakeHost host;
        {
            HostSuiteCache cache(&host.suiteAccess);
            const void* first = cache.Get(c.slot);
            // The second Get must be served from the cache: another acquisition would add a third
            // entry to the log compared below.
            EXPECT_EQ(cache.Get(c.slot), first) << c.acquired;
            EXPECT_EQ(first, host.suites.at(std::string(SlotName(c.slot))));
        }
        EXPECT_EQ(host.log, (std::vector<std::string> { c.acquired, c.released }));
    }
}

TEST(HostSuiteCache, ReleasesEverySuiteItHoldsWhenAnExceptionLeavesItsScope)
{
    for (const bool outOfMemory : { false, true }) {
        FakeHost host;
        try {
            // Declared inside the try block, the cache is destroyed during unwinding, before the
            // handler runs, while the host outlives it and keeps the records.
            HostSuiteCache cache(&host.suiteAccess);
            cache.SamplingSuite<Pixel16>();
            cache.IterateSuite<Pixel16>();
            if (outOfMemory)
                throw std::bad_alloc();
            throw int32_t { 77 };
        } catch (...) {
        }
        EXPECT_EQ(host.acquisitions.size(), 2u);
        EXPECT_TRUE(host.Balanced());
    }
}

TEST(HostSuiteCache, FailedAcquisitionThrows516AndLeavesNothingToRelease)
{
    FakeHost host;
    // Each of the four slots is made to fail in a different way, and each must end in the same
    // thrown code.
    host.refusedSuites.insert(HOST_SUITE_SAMPLING8);
    host.suites.erase(HOST_SUITE_ITERATE8);
    host.suites[HOST_SUITE_ITERATE16] = nullptr; // the host answers 0 with no suite
    host.errorWithSuite.insert(HOST_SUITE_SAMPLING16);
    {
        HostSuiteCache cache(&host.suiteAccess);
        for (SuiteSlot slot :
            { SuiteSlot::Sampling8, SuiteSlot::Iterate8, SuiteSlot::Iterate16, SuiteSlot::Sampling16 })
            EXPECT_EQ(ThrownCode([&] { cache.Get(slot); }), kHostErrInternal) << SlotName(slot);
    }
    // Read after the cache is gone, so a destructor that released a failed slot would show up
    // here.
    EXPECT_TRUE(host.releases.empty());
}

TEST(HostSuiteCache, ConstructionWithoutUsableSuiteAccessThrows516)
{
    FakeHost host;
    // Each copy starts from the working access and loses one function pointer, so a throw can only
    // come from that pointer.
    HostSuiteAccess noRelease = host.suiteAccess;
    noRelease.releaseSuite = nullptr;
    HostSuiteAccess noAcquire = host.suiteAccess;
    noAcquire.acquireSuite = nullptr;
    const HostSuiteAccess* const accesses[] = { nullptr, &noRelease, &noAcquire };
    for (const HostSuiteAccess* access : accesses)
        EXPECT_EQ(ThrownCode([&] { HostSuiteCache cache(access); }), kHostErrInternal);
}

} // namespace ornavel::test
