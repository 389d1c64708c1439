/*
 * Copies the values that do not depend on the shutter time into the sample context, deriving only
 * the style index and the two wrap periods.
 */
#include "render/FrameConstants.h"

#include "render/WrappingInt32.h"

namespace ornavel {

template <typename Pixel>
void SetFrameConstants(SampleContext<Pixel>& sample, const CallInfo& callInfo, const PixelScale& scale,
    const FrameGeometry& geometry, int32_t style, World& input)
{
    // A style outside 1..9 reaches the fold unchanged (and INT32_MIN wraps).
    sample.styleIndex = WrappingSubtract(style, 1);
    // One pixel less than the full width: 100 pixels at scale 2 give 200 - 2 = 198, the distance
    // from the first pixel to the last.
    sample.wrapWidth = geometry.inputWidth - scale.scaleX;
    sample.wrapHeight = geometry.inputHeight - scale.scaleY;
    sample.scaleX = scale.scaleX;
    sample.scaleY = scale.scaleY;
    sample.toFixedX = scale.toFixedX;
    sample.toFixedY = scale.toFixedY;
    sample.effectHandle = callInfo.effect;
    // Only the address is kept, so input must outlive the sampling calls.
    sample.samplingParams.sourceWorld = &input;
    sample.callInfo = &callInfo;
}

template void SetFrameConstants<Pixel8>(
    SampleContext<Pixel8>&, const CallInfo&, const PixelScale&, const FrameGeometry&, int32_t, World&);
template void SetFrameConstants<Pixel16>(
    SampleContext<Pixel16>&, const CallInfo&, const PixelScale&, const FrameGeometry&, int32_t, World&);
template void SetFrameConstants<PixelFloat>(
    SampleContext<PixelFloat>&, const CallInfo&, const PixelScale&, const FrameGeometry&, int32_t, World&);

} // namespace ornavel
