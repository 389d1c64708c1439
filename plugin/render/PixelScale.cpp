#include "render/PixelScale.h"

namespace ornavel {

PixelScale PixelScaleOf(const CallInfo& callInfo)
{
    // Every integer becomes a double before it takes part; the operations
    // follow this order so that results are the same on every platform.
    PixelScale scale {};
    scale.inverseAspect
        = static_cast<double>(callInfo.pixelAspect.den) / static_cast<double>(callInfo.pixelAspect.num);
    scale.downsampleX = (static_cast<double>(callInfo.downsampleX.num) * scale.inverseAspect)
        / static_cast<double>(callInfo.downsampleX.den);
    scale.downsampleY
        = static_cast<double>(callInfo.downsampleY.num) / static_cast<double>(callInfo.downsampleY.den);
    scale.scaleX = 1.0 / scale.downsampleX;
    scale.scaleY = 1.0 / scale.downsampleY;
    scale.toFixedX = scale.downsampleX * 65536.0;
    scale.toFixedY = scale.downsampleY * 65536.0;
    return scale;
}

} // namespace ornavel
