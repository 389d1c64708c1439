// What the host's callbacks need to answer one command. The effect handle of
// the command's CallInfo points at it, and so does the suite access's host
// pointer, so every callback finds the state of its own command.
#pragma once

#include "minihost/MiniHost.h"
#include "minihost/ThreadPool.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace minihost {

class RowHandoff;

struct CallState {
    const Faults* faults = nullptr;

    // Suite bookkeeping, by suite name.
    std::map<std::string, int>* acquisitions = nullptr;
    std::map<std::string, int>* releases = nullptr;

    // Start-up: what registration and parameter set-up hand over.
    Registration* registration = nullptr;
    int registrationCalls = 0;
    std::vector<ParameterDefinition>* definitions = nullptr;
    int paramRegistrations = 0;

    // Render.
    ThreadPool* pool = nullptr;
    const std::vector<ParameterDefinition>* parameters = nullptr; // the module's, indices 1..5
    const EffectParams* values = nullptr; // every parameter set (Module::WithDefaults)
    double centerScaleX = 1.0; // 1 / downsample: full-resolution to input-world pixels
    double centerScaleY = 1.0;
    World input {}; // the (downsampled) input world, origin (0, 0)
    int paramCheckoutCalls = 0;
    int* paramCheckouts = nullptr; // successful check-outs, over the host's life
    int* paramReleases = nullptr; // releases of records checked out and not yet released
    std::multiset<const ParamRecord*> outstanding;

    // Smart render.
    int layerCheckoutCalls = 0;
    std::map<int32_t, HostRect> layerCheckouts; // check-out identifier -> rectangle delivered
    World checkedOutPixels {};
    HostRect outputRect {};
    World* frame = nullptr; // the whole output frame, which the result rectangle lies in
    World output {}; // the view of the frame at outputRect, once checked out
    bool outputCheckedOut = false;

    // Either protocol: the caller's sink for the output frame's rows, if any.
    RowHandoff* handoff = nullptr;

    static CallState& From(HostEffectRef effect) { return *reinterpret_cast<CallState*>(effect); }
    HostEffectRef handle() { return reinterpret_cast<HostEffectRef>(this); }
};

// The host's function tables, the same for every command.
const HostUtilities& Utilities();
const PreRenderCallbacks& PreRenderCallbackTable();
const SmartRenderCallbacks& SmartRenderCallbackTable();

// A CallInfo for a command on state: full resolution, square pixels, time 0,
// every table filled. The caller sets what its command needs beyond that.
CallInfo MakeCallInfo(CallState& state, HostSuiteAccess& suiteAccess);

// The 16.16 value a check-out hands back: value * 65536 rounded half away
// from zero, saturated to the int32 range (values were validated before).
HostFixed RoundToFixed(double value);

// A parameter's record at a frame, as a check-out hands it back.
ParamRecord RecordAt(const CallState& state, int32_t index, double frame);

} // namespace minihost
