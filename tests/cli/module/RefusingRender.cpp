// A stand-in effect module for the renderer's tests: it is the real module in
// every respect (it hands registration and every other command to it) except
// that it answers both render commands with error code 37, as a module that
// fails a render does.
#include "host/HostInterface.h"

#include <dlfcn.h>

namespace {

constexpr HostError kRefusal = 37;

void* RealModule()
{
    static void* const library = dlopen(ORNAVEL_MODULE, RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function> Function RealExport(const char* name)
{
    void* library = RealModule();
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

} // namespace

extern "C" HostError PluginDataEntryFunction2(void* hostPointer, RegisterEffectCallback callback)
{
    const auto real = RealExport<PluginDataEntryFunction>("PluginDataEntryFunction2");
    return real ? real(hostPointer, callback) : kHostErrInternal;
}

extern "C" HostError MainEntry(int32_t command, CallInfo* callInfo, CallResult* callResult, ParamArray params,
    World* output, void* extra)
{
    if (command == kCommandRender || command == kCommandSmartRender)
        return kRefusal;
    const auto real = RealExport<MainEntryFunction>("MainEntry");
    return real ? real(command, callInfo, callResult, params, output, extra) : kHostErrInternal;
}
