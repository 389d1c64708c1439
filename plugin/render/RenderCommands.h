// The three render commands as MainEntry hands them over. Each builds the
// command's RenderContext on its own stack; errors travel as thrown codes.
#pragma once

#include "host/HostInterface.h"

namespace ornavel {

// Command 11: classic render into output from the world of parameter 0.
HostError ClassicRenderCommand(CallInfo* callInfo, CallResult* callResult, ParamArray params, World* output);

// Command 23: smart pre-render.
HostError SmartPreRenderCommand(CallInfo* callInfo, CallResult* callResult, ParamArray params, void* extra);

// Command 24: smart render.
HostError SmartRenderCommand(CallInfo* callInfo, CallResult* callResult, ParamArray params, void* extra);

} // namespace ornavel
