/*
 * Turns the pixel format found at run time into the pixel type RenderFrame is instantiated with,
 * so the code behind it needs no depth switch.
 */
#include "render/RenderByPixelFormat.h"

#include "render/DetectPixelFormat.h"
#include "render/RenderFrame.h"

namespace ornavel {

HostError RenderByPixelFormat(RenderContext& context)
{
    switch (DetectPixelFormat(context)) {
    case kPixelFormatArgb128:
        return RenderFrame<PixelFloat>(context);
    case kPixelFormatArgb64:
        return RenderFrame<Pixel16>(context);
    case kPixelFormatArgb32:
        return RenderFrame<Pixel8>(context);
    default:
        return kHostErrInternal;
    }
}

} // namespace ornavel
