#include "render/PlaceAtShutterTime.h"

#include "entry/ThrowHostError.h"

namespace ornavel {

namespace {

    // The double nearest to -pi / 180; the pattern is turned by a half turn
    // more than "Rotation" says.
    constexpr double kMinusRadiansPerDegree = -0.017453292519943295;

} // namespace

Placement PlaceAtShutterTime(
    const CallInfo& callInfo, const FrameGeometry& geometry, bool floating, const ShutterValues& values)
{
    const HostUtilities& utilities = Require(callInfo.utilities);
    if (utilities.cosine == nullptr || utilities.sine == nullptr)
        ThrowHostError();

    // In smart render "Center" is measured from the output world's origin;
    // in classic render the shift is 0 and leaves it exactly as read.
    const double cx = values.cx - geometry.centerShiftX;
    const double cy = values.cy - geometry.centerShiftY;

    Placement placement {};
    const double theta = (values.angle + 180.0) * kMinusRadiansPerDegree;
    placement.cosine = utilities.cosine(theta);
    placement.sine = utilities.sine(theta);
    placement.cellSize = (geometry.referenceWidth * values.size) * 0.01;
    placement.halfCell = placement.cellSize * 0.5;
    if (floating) {
        placement.gridOriginX = cx * geometry.scaleX - placement.halfCell;
        placement.gridOriginY = cy * geometry.scaleY - placement.halfCell;
    } else {
        placement.gridOriginX = (geometry.inputWidth * 0.5 - placement.halfCell) - geometry.offsetX;
        placement.gridOriginY = (geometry.inputHeight * 0.5 - placement.halfCell) - geometry.offsetY;
    }
    placement.centerX = cx * geometry.scaleX + geometry.offsetX;
    placement.centerY = cy * geometry.scaleY + geometry.offsetY;
    return placement;
}

} // namespace ornavel
