// A host whose every record, value and callback result comes from the fuzz
// input, built to find faults in the module rather than in itself. What the
// module is shown may lie (a world's size, extent and origin, parameter
// values, pixel formats, trigonometry), but the host's own work stays sound:
// its sampler, iterate and fill use the sizes it really allocated, clamped
// like the stand-in host's. Every record the module may write is a heap
// allocation of its exact size, so AddressSanitizer sees a write past it.
//
// The host also keeps the books the module must balance: suites lent and
// released, parameter records checked out and released, and the codes it
// returned that the module may hand back. A broken promise of the module is
// reported by ModuleFault, which aborts so that libFuzzer keeps the input.
#pragma once

#include "host/HostInterface.h"
#include "minihost/Depths.h"
#include "params/ParamIndex.h"

#include "FuzzInput.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ornavel::fuzz {

using minihost::Depth;

// A world as the host really has it, and the record the module is shown.
struct HostWorld {
    Depth depth;
    int32_t width; // the real size; the record may claim another
    int32_t height;
    std::vector<unsigned char> pixels; // exactly width * height pixels, rows back to back
    World record;
};

// How a host function answers: honestly, with one fixed value, or with a
// value taken from the input at every call.
enum class MathMode { Honest, Fixed, PerCall };

struct MathAnswer {
    MathMode mode;
    double fixed;
};

// A suite lent to the module: held counts acquisitions answered with 0 and a
// suite, each of which must be released once; loose counts those answered
// with an error and a suite all the same, which may be released at most once.
struct SuiteLoan {
    int held = 0;
    int loose = 0;
};

struct HostileHost {
    FuzzInput in;

    std::unique_ptr<CallInfo> callInfo;
    std::unique_ptr<CallResult> callResult;
    std::unique_ptr<HostUtilities> utilities;
    std::unique_ptr<HostSuiteAccess> suiteAccess;

    std::unique_ptr<HostWorld> input;
    std::unique_ptr<HostWorld> output;
    std::unique_ptr<ParamRecord> records[kParamCount];
    std::unique_ptr<ParamRecord*[]> params;

    std::unique_ptr<PreRenderInput> preRenderInput;
    std::unique_ptr<PreRenderOutput> preRenderOutput;
    std::unique_ptr<PreRenderCallbacks> preRenderCallbacks;
    std::unique_ptr<SmartPreRenderExtra> preRenderExtra;
    std::unique_ptr<SmartRenderInput> smartRenderInput;
    std::unique_ptr<SmartRenderCallbacks> smartRenderCallbacks;
    std::unique_ptr<SmartRenderExtra> smartRenderExtra;

    MathAnswer cosine {}, sine {}, squareRoot {};
    // Every sampleFailEvery-th sampling call (0: none) returns sampleCode
    // and writes nothing.
    uint32_t sampleFailEvery = 0;
    HostError sampleCode = 0;

    // The books of the command that is running.
    std::map<std::string, SuiteLoan, std::less<>> loans;
    std::multiset<const ParamRecord*> paramsHeld;
    std::multiset<const ParamRecord*> paramsRefused;
    std::set<HostError> codesReturned;
    bool iterating = false;
    uint64_t sampleCalls = 0;
};

// Builds a host from the front of the input; the rest answers its callbacks.
std::unique_ptr<HostileHost> BuildHostileHost(const uint8_t* data, size_t size);

// The host whose context-free utilities (sine, print, ...) are answering.
void SetAnsweringHost(HostileHost* host);

// Clears the books before a command.
void OpenBooks(HostileHost& host);

// After a command: every suite and parameter record released, and the result
// 0, 4, 516 or a code the host returned during the command.
void CloseBooks(HostileHost& host, HostError result);

[[noreturn]] void ModuleFault(const char* what);

// ---- Shared by the host's own files ----

// The host of an effect handle, or of the context-free utilities.
HostileHost& HostOf(HostEffectRef effect);
HostileHost& AnsweringHost();

// The host world behind a record the module hands back: the input, the
// output or the input layer's copy in parameter 0. Anything else is a fault.
HostWorld& KnownWorld(HostileHost& host, const World* world);

// Notes a code the module may pass back and returns it.
HostError Returned(HostileHost& host, HostError code);

// A world of this depth and real size, its pixels from the input, its record
// as the input says.
std::unique_ptr<HostWorld> BuildWorld(FuzzInput& in, Depth depth, int32_t width, int32_t height);

// The host's fill: clears the rectangle (or the whole world), clamped.
HostError HostFill(HostEffectRef effect, const Pixel8* colour, const HostRect* rect, World* world);

// The suite tables: honest ones, and ones whose functions are all missing.
const void* SuiteTable(const std::string& name, int32_t version, bool broken);
bool SuiteHeld(const HostileHost& host, const char* name);

// The host's utilities, smart-render callbacks and suite access.
HostUtilities HostileUtilities(FuzzInput& in);
PreRenderCallbacks HostilePreRenderCallbacks();
SmartRenderCallbacks HostileSmartRenderCallbacks();
HostSuiteAccess HostileSuiteAccess(HostileHost& host);

inline constexpr HostError kWrongDepth = 0x0DE9; // a suite of one depth asked about a world of another
inline constexpr HostError kNoSuchParam = 0x0BAD;

} // namespace ornavel::fuzz
