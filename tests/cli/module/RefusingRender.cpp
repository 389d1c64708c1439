// A stand-in effect module for the renderer's tests: it is the real module in
// every respect (it hands registration and every other command to it) except
// that it answers both render commands with error code 37, as a module that
// fails a render does.
#include "RealModule.h"

namespace {

using ornavel::test::RealExport;

constexpr HostError kRefusal = 37;

} // namespace

extern "C" HostError MainEntry(int32_t command, CallInfo* callInfo, CallResult* callResult, ParamArray params,
    World* output, void* extra)
{
    if (command == kCommandRender || command == kCommandSmartRender)
        return kRefusal;
    const auto real = RealExport<MainEntryFunction>("MainEntry");
    return real ? real(command, callInfo, callResult, params, output, extra) : kHostErrInternal;
}
