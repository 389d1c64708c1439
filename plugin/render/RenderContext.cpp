/*
 * The context refers to the caller's records instead of copying them, so they must outlive it.
 */
#include "render/RenderContext.h"

namespace ornavel {

RenderContext::RenderContext(CallInfo& info, CallResult& result, ParamArray paramArray, World* output)
    : suites(info.suiteAccess)
    , callInfo(info)
    , callResult(result)
    , params(paramArray)
    , outputWorld(output)
{
}

} // namespace ornavel
