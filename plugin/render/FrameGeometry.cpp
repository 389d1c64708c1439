/*
 * Computes the frame's extents in layer units and, for smart render, the offset between the two
 * worlds.
 */
#include "render/FrameGeometry.h"

#include "render/WrappingInt32.h"

namespace ornavel {

FrameGeometry FrameGeometryOf(const CallInfo& callInfo, const PixelScale& scale, const World& input,
    const World& output, bool smartRender)
{
    FrameGeometry geometry {};
    geometry.scaleX = scale.scaleX;
    geometry.scaleY = scale.scaleY;
    geometry.inputWidth = static_cast<double>(input.width) * scale.scaleX;
    geometry.inputHeight = static_cast<double>(input.height) * scale.scaleY;
    // The offsets and centre shifts keep the zeros of the initialisation here.
    if (!smartRender) {
        geometry.referenceWidth = geometry.inputWidth;
        return geometry;
    }
    geometry.referenceWidth = static_cast<double>(callInfo.layerWidth) / scale.inverseAspect;
    // With output origin 10, input origin 30 and scale 2 the offset is -40.
    geometry.offsetX = static_cast<double>(WrappingSubtract(output.originX, input.originX)) * scale.scaleX;
    geometry.offsetY = static_cast<double>(WrappingSubtract(output.originY, input.originY)) * scale.scaleY;
    geometry.centerShiftX = static_cast<double>(output.originX);
    geometry.centerShiftY = static_cast<double>(output.originY);
    return geometry;
}

} // namespace ornavel
