#include "render/RenderCommands.h"

#include "entry/ThrowHostError.h"
#include "params/ParamIndex.h"
#include "render/RenderByPixelFormat.h"
#include "render/RenderContext.h"
#include "render/SmartRender.h"

namespace ornavel {

// Each command builds its context first, so that a host without suite access
// gets 516 before anything is read. Records the host failed to pass are
// answered with 516 rather than followed.

HostError ClassicRenderCommand(CallInfo* callInfo, CallResult* callResult, ParamArray params, World* output)
{
    RenderContext context(Require(callInfo), Require(callResult), params, output);
    if (params == nullptr)
        ThrowHostError();
    ParamRecord& inputLayer = Require(params[kParamInput]);
    context.inputWorld = &inputLayer.value.layer;
    return RenderByPixelFormat(context);
}

HostError SmartPreRenderCommand(CallInfo* callInfo, CallResult* callResult, ParamArray params, void* extra)
{
    RenderContext context(Require(callInfo), Require(callResult), params, nullptr);
    return SmartPreRender(context, Require(static_cast<SmartPreRenderExtra*>(extra)));
}

HostError SmartRenderCommand(CallInfo* callInfo, CallResult* callResult, ParamArray params, void* extra)
{
    RenderContext context(Require(callInfo), Require(callResult), params, nullptr);
    return SmartRender(context, Require(static_cast<SmartRenderExtra*>(extra)));
}

} // namespace ornavel
