#include "render/RenderCommands.h"

namespace ornavel {

// The render pipeline is not wired yet: the commands succeed without effect.
HostError ClassicRenderCommand(CallInfo*, CallResult*, ParamArray, World*) { return kHostErrNone; }
HostError SmartPreRenderCommand(CallInfo*, CallResult*, ParamArray, void*) { return kHostErrNone; }
HostError SmartRenderCommand(CallInfo*, CallResult*, ParamArray, void*) { return kHostErrNone; }

} // namespace ornavel
