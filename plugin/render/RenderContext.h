// Everything one render command works on: the host's records, the worlds it
// reads and writes, the smart-render extra, the command's suite cache and the
// output world's pixel format. It lives on the stack of the command and its
// destruction releases every suite the command acquired.
#pragma once

#include "host/HostInterface.h"
#include "host/HostSuiteCache.h"

namespace ornavel {

class RenderContext {
public:
    // The suite cache comes first: without suite access the command ends with
    // 516 before anything else is stored or read.
    RenderContext(CallInfo& callInfo, CallResult& callResult, ParamArray params, World* outputWorld);

    HostSuiteCache suites;
    CallInfo& callInfo;
    CallResult& callResult;
    ParamArray params;
    World* outputWorld; // classic render: the host's output; smart render: after check-out
    World* inputWorld = nullptr; // set by the command once it knows the input
    SmartRenderExtra* smartExtra = nullptr; // present in smart render only
    int32_t pixelFormat = kPixelFormatInvalid; // "badf" until DetectPixelFormat finds the format
};

} // namespace ornavel
