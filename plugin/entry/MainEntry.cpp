// The command entry point. Every command runs inside one catch-all frame, so
// nothing thrown inside a command ever reaches the host.
#include "host/HostInterface.h"

#include "entry/AboutText.h"
#include "entry/CatchHostErrors.h"
#include "entry/GlobalSetup.h"
#include "entry/ThrowHostError.h"
#include "params/DefineParameters.h"
#include "render/RenderCommands.h"

namespace ornavel {

namespace {

    HostError Dispatch(uint32_t command, CallInfo* callInfo, CallResult* callResult, ParamArray params,
        World* output, void* extra)
    {
        switch (command) {
        case kCommandAbout:
            WriteAboutText(Require(callInfo), Require(callResult));
            return kHostErrNone;
        case kCommandGlobalSetup:
            GlobalSetup(Require(callResult));
            return kHostErrNone;
        case kCommandParamSetup:
            return DefineParameters(Require(callInfo), Require(callResult));
        case kCommandRender:
            return ClassicRenderCommand(callInfo, callResult, params, output);
        case kCommandSmartPreRender:
            return SmartPreRenderCommand(callInfo, callResult, params, extra);
        case kCommandSmartRender:
            return SmartRenderCommand(callInfo, callResult, params, extra);
        default:
            return kHostErrNone;
        }
    }

} // namespace

} // namespace ornavel

extern "C" HostError MainEntry(int32_t command, CallInfo* callInfo, CallResult* callResult, ParamArray params,
    World* output, void* extra)
{
    // Compared as unsigned: negative commands fall to the default row.
    return ornavel::CatchHostErrors([&] {
        return ornavel::Dispatch(static_cast<uint32_t>(command), callInfo, callResult, params, output, extra);
    });
}
