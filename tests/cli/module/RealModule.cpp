// Registration of a stand-in module: the real module's, as it is.
#include "RealModule.h"

extern "C" HostError PluginDataEntryFunction2(void* hostPointer, RegisterEffectCallback callback)
{
    const auto real = ornavel::test::RealExport<PluginDataEntryFunction>("PluginDataEntryFunction2");
    return real ? real(hostPointer, callback) : kHostErrInternal;
}
