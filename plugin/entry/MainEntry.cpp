// The command entry point. Every command runs inside one catch-all frame, so
// nothing thrown inside a command ever reaches the host: a command either
// returns normally (0) or throws the code MainEntry returns.
#include "host/HostInterface.h"

#include "entry/AboutText.h"
#include "entry/GlobalSetup.h"
#include "host/HostErrors.h"
#include "params/DefineParameters.h"
#include "render/RenderCommands.h"

namespace ornavel {

namespace {

    void Dispatch(uint32_t command, CallInfo* callInfo, CallResult* callResult, ParamArray params,
        World* output, void* extra)
    {
        switch (command) {
        case kCommandAbout:
            return WriteAboutText(Require(callInfo), Require(callResult));
        case kCommandGlobalSetup:
            return GlobalSetup(Require(callResult));
        case kCommandParamSetup:
            return DefineParameters(Require(callInfo), Require(callResult));
        case kCommandRender:
            return ClassicRenderCommand(callInfo, callResult, params, output);
        case kCommandSmartPreRender:
            return SmartPreRenderCommand(callInfo, callResult, extra);
        case kCommandSmartRender:
            return SmartRenderCommand(callInfo, callResult, extra);
        default:
            return;
        }
    }

} // namespace

} // namespace ornavel

extern "C" HostError MainEntry(int32_t command, CallInfo* callInfo, CallResult* callResult, ParamArray params,
    World* output, void* extra)
{
    // Compared as unsigned: negative commands fall to the default row.
    return ornavel::CatchHostErrors([&]() -> HostError {
        ornavel::Dispatch(static_cast<uint32_t>(command), callInfo, callResult, params, output, extra);
        return kHostErrNone;
    });
}
