// The registration export: the host calls it once, before any command, and
// learns from the callback the same names, kind and versions that the
// property list holds.
#include "host/HostInterface.h"

#include "entry/EffectInfo.h"
#include "host/HostErrors.h"

extern "C" HostError PluginDataEntryFunction2(void* hostPointer, RegisterEffectCallback callback)
{
    // A missing callback is the effect's failure to report, not a crash; and
    // nothing the callback throws reaches the host.
    return ornavel::CatchHostErrors([&]() -> HostError {
        if (callback == nullptr)
            ornavel::ThrowHostError();
        return callback(hostPointer, ornavel::kEffectName, ornavel::kMatchName, ornavel::kCategory,
            ornavel::kEntryPointName, ornavel::kEffectKind, ornavel::kInterfaceVersion,
            ornavel::kInterfaceSubVersion, ornavel::kRegistrationReserved, ornavel::kSupportUrl);
    });
}
