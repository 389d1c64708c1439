// A host double for the module's unit tests: real records, calls recorded,
// any registration or suite refusable. The effect handle points back at the
// double, so every callback finds its own instance.
#pragma once

#include "host/HostInterface.h"

#include "support/FakeWorld.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ornavel::test {

class FakeHost {
public:
    FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    static FakeHost& From(HostEffectRef effect) { return *reinterpret_cast<FakeHost*>(effect); }

    CallInfo callInfo {};
    CallResult callResult {};
    HostUtilities utilities {};
    HostSuiteAccess suiteAccess {};

    // Parameter registration: every record registered, in order. The
    // registration numbered refuseRegistrationAt (from 0) returns
    // refuseRegistrationCode instead.
    std::vector<ParamRecord> registered;
    int refuseRegistrationAt = -1;
    HostError refuseRegistrationCode = 0;

    // Suites: name -> the table handed out. A name in refusedSuites is
    // answered with an error; acquisitions and releases are counted.
    std::map<std::string, const void*> suites;
    std::set<std::string> refusedSuites;
    std::map<std::string, int> acquisitions;
    std::map<std::string, int> releases;
    bool Balanced() const;
    // A name in errorWithSuite is answered with an error code and a suite
    // all the same; the suite then counts as acquired.
    std::set<std::string> errorWithSuite;

    // ---- Render commands (FakeHostRender.cpp) ----

    // Host calls in order, as short texts: "acquire <suite> v<version>",
    // "release <suite> v<version>", "checkout <index> @<time>", "release
    // param", "iterate", "fill", "layer <id>", "pixels <id>", "output".
    // Sampling calls are only counted.
    std::vector<std::string> log;

    // Parameter check-out: the value of parameter index at time t is
    // paramValuesAt[{index, t}] when there is one, else paramValues[index],
    // else all zero. The check-out numbered refuseCheckoutAt (from 0)
    // returns refuseCheckoutCode instead.
    std::map<int32_t, ParamValue> paramValues;
    std::map<std::pair<int32_t, int32_t>, ParamValue> paramValuesAt;
    struct Checkout {
        int32_t index, time, timeStep, timeScale;
    };
    std::vector<Checkout> checkouts;
    int paramReleases = 0;
    int refuseCheckoutAt = -1;
    HostError refuseCheckoutCode = 0;
    static ParamValue Fixed(double value); // 16.16 in the first word
    static ParamValue Point(double x, double y); // 16.16 x and y
    static ParamValue Integer(int32_t value); // popup or check box
    // The effect's defaults on an input of this size: "Center" in the middle,
    // "Size" 20, "Mirroring" Flower, "Rotation" 0, "Floating Center" off.
    void SetDefaultParameters(int32_t inputWidth, int32_t inputHeight);

    // Iterate suites: the routine runs over the area, row by row on this
    // thread; the first non-zero code is returned. duringIterate, when set,
    // runs first (a test throws from it). The sample context handed over is
    // copied, so a test can read frame setup's numbers.
    using AnyFunction = void (*)();
    struct Iteration {
        int32_t pixelFormat; // of the suite called
        int32_t progressBase, progressFinal;
        World* source;
        HostRect area;
        void* refcon;
        AnyFunction routine;
        World* destination;
    };
    std::vector<Iteration> iterations;
    std::vector<unsigned char> capturedContext;
    std::function<void()> duringIterate;
    template <typename Context> Context CapturedContext() const;

    // Sampling suites: the sub-pixel sampler takes the nearest pixel, clamped
    // to the source; sampleResult, when not 0, is returned without touching
    // the pixel. The whole-pixel sampler only returns an error.
    long samples = 0;
    HostError sampleResult = 0;

    // World suite: answers with the FakeWorld's own format (see FakeWorld).

    // Fill: clears the world; returns fillResult.
    struct FillCall {
        bool withColour, withRect;
        World* world;
    };
    std::vector<FillCall> fills;
    HostError fillResult = 0;

    // Smart pre-render: the layer check-out reports layerBounds as its
    // maximum result rectangle. The check-out numbered refuseLayerCheckoutAt
    // (from 0) returns refuseLayerCheckoutCode.
    struct LayerCheckout {
        int32_t index, checkoutId;
        RenderRequest request;
        int32_t time, timeStep, timeScale;
    };
    std::vector<LayerCheckout> layerCheckouts;
    HostRect layerBounds {};
    int refuseLayerCheckoutAt = -1;
    HostError refuseLayerCheckoutCode = 0;
    PreRenderInput preRenderInput {};
    PreRenderOutput preRenderOutput {};
    PreRenderCallbacks preRenderCallbacks {};
    SmartPreRenderExtra preRenderExtra {};

    // Smart render: the check-outs hand out smartInput and smartOutput (either
    // may be null) or return their refuse codes.
    std::vector<int32_t> pixelCheckoutIds;
    World* smartInput = nullptr;
    World* smartOutput = nullptr;
    HostError refusePixelsCode = 0;
    HostError refuseOutputCode = 0;
    SmartRenderInput smartRenderInput {};
    SmartRenderCallbacks smartRenderCallbacks {};
    SmartRenderExtra smartRenderExtra {};

    // The parameter array of a command; record 0 holds the classic input.
    ParamRecord paramRecords[6] {};
    ParamRecord* paramPointers[6] {};

    // The commands with this host's records.
    HostError ClassicRender(const FakeWorld& input, FakeWorld& output);
    HostError SmartPreRender(const HostRect& request);
    HostError SmartRender(FakeWorld* input, FakeWorld* output, const HostRect& request);

    // Command helper: MainEntry with this host's records.
    HostError Call(
        int32_t command, ParamArray params = nullptr, World* output = nullptr, void* extra = nullptr);

private:
    void InstallRenderCallbacks();
};

template <typename Context> Context FakeHost::CapturedContext() const
{
    Context context {};
    if (capturedContext.size() == sizeof context)
        std::memcpy(&context, capturedContext.data(), sizeof context);
    return context;
}

} // namespace ornavel::test
