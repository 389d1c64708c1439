/*
 * Negotiates rectangles with the host in one command and renders in the other. Pre-render learns
 * the layer's bounds, checks out the input under the identifier that render later uses, and
 * reports what will be produced. Render fetches both worlds, stores them in the context and passes
 * it on to the setup for the pixel format. Host refusals come back as return values, while a
 * missing callback throws.
 */
#include "render/SmartRender.h"

#include "entry/ThrowHostError.h"
#include "params/ParamIndex.h"
#include "render/RenderByPixelFormat.h"

#include <algorithm>

namespace ornavel {

namespace {

    // Inverted rectangles count as empty too: left 8 with right 3 is as empty as left 5 with right
    // 5.
    bool IsEmpty(const HostRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

    // Each coordinate on its own into the closed range of the bounds.
    HostRect ClampInto(const HostRect& rect, const HostRect& bounds)
    {
        // The bounds must not be inverted, since std::clamp is undefined when its lower end
        // exceeds its upper.
        return { std::clamp(rect.left, bounds.left, bounds.right),
            std::clamp(rect.top, bounds.top, bounds.bottom),
            std::clamp(rect.right, bounds.left, bounds.right),
            std::clamp(rect.bottom, bounds.top, bounds.bottom) };
    }

} // namespace

HostError SmartPreRender(RenderContext& context, SmartPreRenderExtra& extra)
{
    const CallInfo& callInfo = context.callInfo;
    const PreRenderInput& input = Require(extra.input);
    PreRenderOutput& output = Require(extra.output);
    const PreRenderCallbacks& callbacks = Require(extra.callbacks);
    if (callbacks.checkoutLayer == nullptr)
        ThrowHostError();

    // The probe: one pixel at the layer origin, whatever the host asked for.
    RenderRequest request = input.request;
    // Only the copy changes; the host's own rectangle is still needed for the final clamp.
    request.rect = { 0, 0, 1, 1 };
    request.field = 0;
    request.preserveRgbOfZeroAlpha = 0;
    CheckoutResult result {};
    HostError error = callbacks.checkoutLayer(callInfo.effect, kParamInput, kProbeCheckoutId, &request,
        callInfo.currentTime, callInfo.timeStep, callInfo.timeScale, &result);
    if (error != kHostErrNone)
        return error;

    // Copied out now because the second check-out writes into the same result.
    const HostRect layerBounds = result.maxResultRect;
    request.rect = layerBounds;
    error = callbacks.checkoutLayer(callInfo.effect, kParamInput, kInputCheckoutId, &request,
        callInfo.currentTime, callInfo.timeStep, callInfo.timeScale, &result);
    if (error != kHostErrNone)
        return error;

    // An empty layer is reported as it is; only bounds that are not empty
    // give the clamp a lower end at or below its upper end.
    output.maxResultRect = layerBounds;
    // For bounds 0, 0, 100, 50, a request of 120, 10, 200, 40 becomes 100, 10, 100, 40, which is
    // empty.
    output.resultRect = IsEmpty(layerBounds) ? layerBounds : ClampInto(input.request.rect, layerBounds);
    return kHostErrNone;
}

HostError SmartRender(RenderContext& context, SmartRenderExtra& extra)
{
    const CallInfo& callInfo = context.callInfo;
    const SmartRenderInput& input = Require(extra.input);
    const SmartRenderCallbacks& callbacks = Require(extra.callbacks);
    // Both callbacks are tested before either is used, so a host lacking one is refused before
    // anything is checked out.
    if (callbacks.checkoutLayerPixels == nullptr || callbacks.checkoutOutput == nullptr)
        ThrowHostError();

    World* inputWorld = nullptr;
    HostError error = callbacks.checkoutLayerPixels(callInfo.effect, kInputCheckoutId, &inputWorld);
    if (error != kHostErrNone)
        return error;
    World* outputWorld = nullptr;
    error = callbacks.checkoutOutput(callInfo.effect, &outputWorld);
    if (error != kHostErrNone)
        return error;
    // Both pointers start as null, so a host that reports success without supplying a world is
    // caught here.
    if (inputWorld == nullptr || outputWorld == nullptr)
        return kHostErrNone;

    // The frame setup requires both worlds, and a non-null extra tells its geometry step that this
    // is smart render.
    context.inputWorld = inputWorld;
    context.outputWorld = outputWorld;
    context.smartExtra = &extra;

    // Tested before the world sizes, so an empty request reaches the fill even when the input has
    // no pixels.
    if (IsEmpty(input.request.rect)) {
        const HostUtilities& utilities = Require(callInfo.utilities);
        if (utilities.fill == nullptr)
            ThrowHostError();
        return utilities.fill(callInfo.effect, nullptr, nullptr, outputWorld);
    }
    if (inputWorld->width <= 0 || inputWorld->height <= 0 || outputWorld->width <= 0
        || outputWorld->height <= 0)
        return kHostErrNone;
    return RenderByPixelFormat(context);
}

} // namespace ornavel
