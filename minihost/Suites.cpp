// The suites the host lends: iterate and sampling for the three depths and
// the world suite, acquired and released by name and version through the
// CallInfo's suite access, every acquisition and release counted.
#include "minihost/CallState.h"
#include "minihost/Iterate.h"
#include "minihost/RowHandoff.h"
#include "minihost/Sampler.h"

#include <cstring>
#include <new>

namespace minihost {

namespace {

    // Runs a pixel routine over the area on the pool of the call's state. When a row hand-off is
    // active, its per-row callback goes along, so finished rows can reach the sink during the
    // call.
    template <typename Pixel>
    HostError Iterate(CallInfo* callInfo, int32_t, int32_t, World* source, const HostRect* area, void* refcon,
        PixelRoutine<Pixel> routine, World* destination)
    {
        if (callInfo == nullptr || callInfo->effect == nullptr)
            return kBadCallbackArgument;
        const CallState& state = CallState::From(callInfo->effect);
        if (state.pool == nullptr)
            return kBadCallbackArgument;
        // done may point into this hook, so it has to stay alive until IterateRows returns.
        RowHandoff::Hook hook;
        // The destination is checked here because both it and its clipped area are needed by
        // reference. A null done means no row is handed on during this call.
        const RowDone* done = state.handoff != nullptr && destination != nullptr
            ? state.handoff->ForIterate(*destination, ClipToWorld(area, *destination), hook)
            : nullptr;
        return IterateRows<Pixel>(*state.pool, source, area, refcon, routine, destination, done);
    }

    // Allocates a zeroed world with tightly packed rows. The caller's world is written only once
    // the allocation has succeeded, so a failed call leaves it as it was.
    HostError NewWorld(HostEffectRef, int32_t width, int32_t height, int32_t pixelFormat, World* world)
    {
        if (world == nullptr || width < 0 || height < 0)
            return kBadCallbackArgument;
        const DepthInfo* depth = DepthOfPixelFormat(pixelFormat);
        if (depth == nullptr)
            return kBadCallbackArgument;
        // Computed in 64 bits because the world stores rowBytes as int32_t: a width of 200,000,000
        // at 16 bytes a pixel gives 3,200,000,000, which is refused.
        const int64_t rowBytes = static_cast<int64_t>(width) * static_cast<int64_t>(depth->pixelSize);
        if (rowBytes > INT32_MAX)
            return kBadCallbackArgument;
        // The extra byte keeps the request above zero for a world without area; a width or height
        // of 0 is accepted and asks for one byte.
        void* data
            = ::operator new(static_cast<size_t>(rowBytes) * static_cast<size_t>(height) + 1, std::nothrow);
        if (data == nullptr)
            return kHostErrOutOfMemory;
        std::memset(data, 0, static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
        *world = World {};
        world->flags = depth->worldFlags;
        world->width = width;
        world->height = height;
        world->rowBytes = static_cast<int32_t>(rowBytes);
        world->data = data;
        world->extent = HostRect { 0, 0, width, height };
        return kHostErrNone;
    }

    // Frees pixels that came from NewWorld, whose operator new this delete matches; a view into
    // another world's pixels must not be passed. Resetting the world drops the stale pointer, so
    // disposing of the same world again deletes null, which does nothing.
    HostError DisposeWorld(HostEffectRef, World* world)
    {
        if (world == nullptr)
            return kBadCallbackArgument;
        ::operator delete(world->data);
        *world = World {};
        return kHostErrNone;
    }

    HostError GetPixelFormat(const World* world, int32_t* pixelFormat)
    {
        if (world == nullptr || pixelFormat == nullptr)
            return kBadCallbackArgument;
        *pixelFormat = PixelFormatOf(DepthOfWorld(*world));
        return kHostErrNone;
    }

    const IterateSuite8 kIterate8 { Iterate<Pixel8> };
    const IterateSuite16 kIterate16 { Iterate<Pixel16> };
    const IterateSuiteFloat kIterateFloat { Iterate<PixelFloat> };
    // SubpixelSampler is called while these tables are initialized, so the choice between the AVX2
    // and SSE2 builds is made once and effects get a plain function pointer.
    const SamplingSuite8 kSampling8 { NearestSample<Pixel8>, SubpixelSampler<Pixel8>() };
    const SamplingSuite16 kSampling16 { NearestSample<Pixel16>, SubpixelSampler<Pixel16>() };
    const SamplingSuiteFloat kSamplingFloat { NearestSample<PixelFloat>, SubpixelSampler<PixelFloat>() };
    const WorldSuite2 kWorld2 { NewWorld, DisposeWorld, GetPixelFormat };

    struct SuiteEntry {
        const char* name;
        int32_t version;
        const void* suite;
    };

    // The entries point at constants that live as long as the program, so a suite pointer stays
    // valid after its release.
    const SuiteEntry kSuites[] = {
        { HOST_SUITE_ITERATE8, kIterateSuiteVersion, &kIterate8 },
        { HOST_SUITE_ITERATE16, kIterateSuiteVersion, &kIterate16 },
        { HOST_SUITE_ITERATE_FLOAT, kIterateSuiteVersion, &kIterateFloat },
        { HOST_SUITE_SAMPLING8, kSamplingSuiteVersion, &kSampling8 },
        { HOST_SUITE_SAMPLING16, kSamplingSuiteVersion, &kSampling16 },
        { HOST_SUITE_SAMPLING_FLOAT, kSamplingSuiteVersion, &kSamplingFloat },
        { HOST_SUITE_WORLD, kWorldSuiteVersion, &kWorld2 },
    };

    // Finds the entry whose name and version both match exactly; another version of a known suite
    // gives null, as does a null name, which strcmp could not take.
    const SuiteEntry* FindSuite(const char* name, int32_t version)
    {
        if (name == nullptr)
            return nullptr;
        for (const SuiteEntry& entry : kSuites)
            if (entry.version == version && std::strcmp(entry.name, name) == 0)
                return &entry;
        return nullptr;
    }

    // Looks a suite up for an effect. The output is nulled before the lookup, so a failure after
    // that point leaves no stale pointer behind. An unknown suite is reported before the refusals
    // are consulted, and only a successful acquisition is counted.
    HostError AcquireSuite(void* host, const char* name, int32_t version, const void** suite)
    {
        if (host == nullptr || suite == nullptr)
            return kBadCallbackArgument;
        *suite = nullptr;
        CallState& state = *static_cast<CallState*>(host);
        const SuiteEntry* entry = FindSuite(name, version);
        if (entry == nullptr)
            return kSuiteUnavailable;
        if (state.faults->refusedSuites.count(entry->name) != 0)
            return state.faults->code;
        // Counted under the table's own name, the same key ReleaseSuite uses, so the two tallies
        // can be compared per suite.
        ++(*state.acquisitions)[entry->name];
        *suite = entry->suite;
        return kHostErrNone;
    }

    // Only adds to the release tally, since there is nothing to free; an unknown name or version
    // is an error and is not counted.
    HostError ReleaseSuite(void* host, const char* name, int32_t version)
    {
        if (host == nullptr)
            return kBadCallbackArgument;
        CallState& state = *static_cast<CallState*>(host);
        const SuiteEntry* entry = FindSuite(name, version);
        if (entry == nullptr)
            return kSuiteUnavailable;
        ++(*state.releases)[entry->name];
        return kHostErrNone;
    }

} // namespace

// Builds the CallInfo an effect is called with. It keeps the address of suiteAccess, which in turn
// keeps that of state, so both must outlive every use of the returned value. AcquireSuite and
// ReleaseSuite cast the host pointer stored here back to a CallState.
CallInfo MakeCallInfo(CallState& state, HostSuiteAccess& suiteAccess)
{
    suiteAccess = HostSuiteAccess { &state, AcquireSuite, ReleaseSuite };
    CallInfo callInfo {};
    callInfo.effect = state.handle();
    callInfo.timeStep = 1;
    callInfo.timeScale = 24;
    callInfo.downsampleX = { 1, 1 };
    callInfo.downsampleY = { 1, 1 };
    callInfo.pixelAspect = { 1, 1 };
    callInfo.utilities = &Utilities();
    callInfo.suiteAccess = &suiteAccess;
    return callInfo;
}

} // namespace minihost
