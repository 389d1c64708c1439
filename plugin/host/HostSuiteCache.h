// Host suites acquired on first use and released, all of them, when the cache
// goes out of scope: on a normal return, a thrown code or out of memory alike.
// It is the one place where the effect's cached suites are released, so a
// command cannot leak one.
#pragma once

#include "host/HostInterface.h"
#include "host/PixelTraits.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ornavel {

// One slot per (suite name, version) pair the effect can ask for. The host
// has many more suites; the effect never asks for them, so they have no slot.
// The world suite has a slot for completeness, but pixel-format detection
// acquires and releases it directly around its single use, so the slot stays
// empty.
enum class SuiteSlot : int32_t {
    Sampling8,
    Sampling16,
    SamplingFloat,
    Iterate8,
    Iterate16,
    IterateFloat,
    World,
};

inline constexpr size_t kSuiteSlotCount = 7;

struct SuiteName {
    const char* name;
    int32_t version;
};

// The name and version of each slot, used both to acquire and to release.
inline constexpr SuiteName kSuiteNames[kSuiteSlotCount] = {
    { HOST_SUITE_SAMPLING8, kSamplingSuiteVersion },
    { HOST_SUITE_SAMPLING16, kSamplingSuiteVersion },
    { HOST_SUITE_SAMPLING_FLOAT, kSamplingSuiteVersion },
    { HOST_SUITE_ITERATE8, kIterateSuiteVersion },
    { HOST_SUITE_ITERATE16, kIterateSuiteVersion },
    { HOST_SUITE_ITERATE_FLOAT, kIterateSuiteVersion },
    { HOST_SUITE_WORLD, kWorldSuiteVersion },
};

// The slots of a depth's sampling and iterate suites.
template <typename Pixel> struct DepthSlots;
template <> struct DepthSlots<Pixel8> {
    static constexpr SuiteSlot kSampling = SuiteSlot::Sampling8;
    static constexpr SuiteSlot kIterate = SuiteSlot::Iterate8;
};
template <> struct DepthSlots<Pixel16> {
    static constexpr SuiteSlot kSampling = SuiteSlot::Sampling16;
    static constexpr SuiteSlot kIterate = SuiteSlot::Iterate16;
};
template <> struct DepthSlots<PixelFloat> {
    static constexpr SuiteSlot kSampling = SuiteSlot::SamplingFloat;
    static constexpr SuiteSlot kIterate = SuiteSlot::IterateFloat;
};

constexpr std::string_view SlotName(SuiteSlot slot) { return kSuiteNames[static_cast<size_t>(slot)].name; }

// The depth's slots and its traits name the same suites.
template <typename Pixel> constexpr bool SlotsMatchTraits()
{
    return SlotName(DepthSlots<Pixel>::kSampling) == PixelTraits<Pixel>::kSamplingSuiteName
        && SlotName(DepthSlots<Pixel>::kIterate) == PixelTraits<Pixel>::kIterateSuiteName;
}
static_assert(SlotsMatchTraits<Pixel8>() && SlotsMatchTraits<Pixel16>() && SlotsMatchTraits<PixelFloat>());

class HostSuiteCache {
public:
    // Throws 516 when the host gave no suite access (or one without its two
    // functions); a cache whose construction threw holds nothing.
    explicit HostSuiteCache(const HostSuiteAccess* suiteAccess);
    ~HostSuiteCache();
    HostSuiteCache(const HostSuiteCache&) = delete;
    HostSuiteCache& operator=(const HostSuiteCache&) = delete;

    // The suite of a slot, acquired from the host on the first request and
    // handed out again afterwards. Throws 516, leaving the slot empty, when
    // the host reports an error or hands back no suite.
    const void* Get(SuiteSlot slot);

    // Typed accessors for the depth's suites.
    template <typename Pixel> const typename PixelTraits<Pixel>::SamplingSuite& SamplingSuite()
    {
        return *static_cast<const typename PixelTraits<Pixel>::SamplingSuite*>(
            Get(DepthSlots<Pixel>::kSampling));
    }
    template <typename Pixel> const typename PixelTraits<Pixel>::IterateSuite& IterateSuite()
    {
        return *static_cast<const typename PixelTraits<Pixel>::IterateSuite*>(
            Get(DepthSlots<Pixel>::kIterate));
    }

private:
    const HostSuiteAccess& suiteAccess;
    const void* slots[kSuiteSlotCount] = {};
};

} // namespace ornavel
