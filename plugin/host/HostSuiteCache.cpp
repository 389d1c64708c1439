#include "host/HostSuiteCache.h"

#include "host/HostErrors.h"

namespace ornavel {

namespace {

    // A suite access the cache can use: present, with both its functions.
    const HostSuiteAccess& UsableAccess(const HostSuiteAccess* suiteAccess)
    {
        if (suiteAccess == nullptr || suiteAccess->acquireSuite == nullptr
            || suiteAccess->releaseSuite == nullptr)
            ThrowHostError();
        return *suiteAccess;
    }

} // namespace

HostSuiteCache::HostSuiteCache(const HostSuiteAccess* access)
    : suiteAccess(UsableAccess(access))
{
}

HostSuiteCache::~HostSuiteCache()
{
    // Only slots that hold a suite were acquired; release results are not examined.
    for (size_t i = 0; i < kSuiteSlotCount; ++i)
        if (slots[i] != nullptr)
            suiteAccess.releaseSuite(suiteAccess.host, kSuiteNames[i].name, kSuiteNames[i].version);
}

const void* HostSuiteCache::Get(SuiteSlot slot)
{
    const size_t i = static_cast<size_t>(slot);
    if (slots[i] == nullptr) {
        const void* suite = nullptr;
        const HostError error
            = suiteAccess.acquireSuite(suiteAccess.host, kSuiteNames[i].name, kSuiteNames[i].version, &suite);
        if (error != kHostErrNone || suite == nullptr)
            ThrowHostError();
        slots[i] = suite;
    }
    return slots[i];
}

} // namespace ornavel
