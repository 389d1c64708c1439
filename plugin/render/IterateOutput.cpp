/*
 * Forwards one pass to the host's iterate function for the given pixel type, and instantiates the
 * template for the three pixel types that the header declares extern.
 */
#include "render/IterateOutput.h"

#include "entry/ThrowHostError.h"
#include "host/HostSuiteCache.h"

namespace ornavel {

template <typename Pixel>
HostError IterateOutput(CallInfo& callInfo, int32_t progressBase, int32_t progressFinal, World* source,
    const HostRect* area, void* refcon, typename PixelTraits<Pixel>::PixelFunction routine,
    World* destination)
{
    // Declared ahead of the iterate call so that the suite reference taken from it stays valid
    // until the host has finished the pass.
    HostSuiteCache suites(callInfo.suiteAccess);
    const auto& suite = suites.IterateSuite<Pixel>();
    if (suite.iterate == nullptr)
        ThrowHostError();
    // A host error comes back as the return value; only the missing function above throws here.
    return suite.iterate(&callInfo, progressBase, progressFinal, source, area, refcon, routine, destination);
}

template HostError IterateOutput<Pixel8>(
    CallInfo&, int32_t, int32_t, World*, const HostRect*, void*, PixelFunction8, World*);
template HostError IterateOutput<Pixel16>(
    CallInfo&, int32_t, int32_t, World*, const HostRect*, void*, PixelFunction16, World*);
template HostError IterateOutput<PixelFloat>(
    CallInfo&, int32_t, int32_t, World*, const HostRect*, void*, PixelFunctionFloat, World*);

} // namespace ornavel
