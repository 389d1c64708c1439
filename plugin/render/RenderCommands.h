// The three render commands as MainEntry hands them over, and the context
// each builds on its own stack: classic render, and the two commands of the
// host's smart-render protocol. Each finds the output world's pixel format
// and hands the frame to the frame setup of that depth (FrameSetup.h).
// Errors travel as thrown codes (host/HostErrors.h), refusals of the host
// with the host's own code.
//
// Smart render: the effect may sample anywhere in its input, so it always
// asks for the whole layer. A one-pixel probe learns the layer's maximum
// result rectangle, and a second check-out (identifier 0) asks for exactly
// that rectangle. Smart render then checks out those pixels and the output
// and renders. Nothing is carried from one command to the other; the host
// keeps check-out 0 between them.
#pragma once

#include "host/HostInterface.h"
#include "host/HostSuiteCache.h"

namespace ornavel {

inline constexpr int32_t kProbeCheckoutId = 9999;
inline constexpr int32_t kInputCheckoutId = 0;

// Everything one render command works on: the host's call record, the worlds
// it reads and writes, the smart-render extra, the command's suite cache and
// the output world's pixel format. Its destruction releases every suite the
// command acquired.
class RenderContext {
public:
    // The suite cache comes first: without suite access the command ends with
    // 516 before anything else is stored or read.
    RenderContext(CallInfo& callInfo, World* outputWorld);

    HostSuiteCache suites;
    CallInfo& callInfo;
    World* outputWorld; // classic render: the host's output; smart render: after check-out
    World* inputWorld = nullptr; // set by the command once it knows the input
    SmartRenderExtra* smartExtra = nullptr; // present in smart render only
    int32_t pixelFormat = kPixelFormatInvalid; // "badf" until DetectPixelFormat finds the format
};

// Command 11: classic render into output from the world of parameter 0.
void ClassicRenderCommand(CallInfo* callInfo, CallResult* callResult, ParamArray params, World* output);

// Command 23: smart pre-render. Reports the whole layer as the maximum result
// rectangle and the host's request, clamped into it, as the result rectangle.
// A refused check-out ends the command with the host's code, the output
// rectangles untouched.
void SmartPreRenderCommand(CallInfo* callInfo, CallResult* callResult, void* extra);

// Command 24: smart render. Checks out the input pixels and the output world
// and renders. An empty request clears the output; missing or empty worlds
// end the command with 0.
void SmartRenderCommand(CallInfo* callInfo, CallResult* callResult, void* extra);

// Returns the context's pixel format, asking the host's world suite the first
// time an output world is present. Without the world suite, bit 0 of the
// output world's flags chooses 16-bit over 8-bit; float is never guessed.
// Without an output world, or when the host leaves the format unwritten, the
// result is the sentinel "badf", and a later call asks again. Never throws.
int32_t DetectPixelFormat(RenderContext& context);

// Renders through the float, 16-bit or 8-bit frame setup; any other format,
// the undetermined one included, throws 516 before a parameter is read.
void RenderByPixelFormat(RenderContext& context);

} // namespace ornavel
