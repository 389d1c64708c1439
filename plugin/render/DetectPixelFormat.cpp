#include "render/DetectPixelFormat.h"

namespace ornavel {

int32_t DetectPixelFormat(RenderContext& context)
{
    if (context.pixelFormat != kPixelFormatInvalid)
        return context.pixelFormat;
    if (context.outputWorld == nullptr)
        return kPixelFormatInvalid;

    // The world suite is used once, so it is acquired and released here
    // rather than held in the command's cache. The context's construction
    // made sure the suite access and its two functions are present.
    const HostSuiteAccess& access = *context.callInfo.suiteAccess;
    const void* suite = nullptr;
    const HostError error = access.acquireSuite(access.host, HOST_SUITE_WORLD, kWorldSuiteVersion, &suite);
    const auto* worldSuite = static_cast<const WorldSuite2*>(suite);
    if (error == kHostErrNone && worldSuite != nullptr && worldSuite->getPixelFormat != nullptr) {
        worldSuite->getPixelFormat(context.outputWorld, &context.pixelFormat);
    } else {
        context.pixelFormat
            = (context.outputWorld->flags & kWorldFlagDeep) != 0 ? kPixelFormatArgb64 : kPixelFormatArgb32;
    }
    if (suite != nullptr)
        access.releaseSuite(access.host, HOST_SUITE_WORLD, kWorldSuiteVersion);
    return context.pixelFormat;
}

} // namespace ornavel
