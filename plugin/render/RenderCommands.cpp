#include "render/RenderCommands.h"

#include "host/HostErrors.h"
#include "params/ParamIndex.h"
#include "render/FrameSetup.h"

#include <algorithm>

namespace ornavel {

RenderContext::RenderContext(CallInfo& info, World* output)
    : suites(info.suiteAccess)
    , callInfo(info)
    , outputWorld(output)
{
}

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

void RenderByPixelFormat(RenderContext& context)
{
    switch (DetectPixelFormat(context)) {
    case kPixelFormatArgb128:
        return RenderFrame<PixelFloat>(context);
    case kPixelFormatArgb64:
        return RenderFrame<Pixel16>(context);
    case kPixelFormatArgb32:
        return RenderFrame<Pixel8>(context);
    default:
        ThrowHostError();
    }
}

namespace {

    bool IsEmpty(const HostRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

    // Each coordinate on its own into the closed range of the bounds.
    HostRect ClampInto(const HostRect& rect, const HostRect& bounds)
    {
        return { std::clamp(rect.left, bounds.left, bounds.right),
            std::clamp(rect.top, bounds.top, bounds.bottom),
            std::clamp(rect.right, bounds.left, bounds.right),
            std::clamp(rect.bottom, bounds.top, bounds.bottom) };
    }

    void SmartPreRender(RenderContext& context, SmartPreRenderExtra& extra)
    {
        const CallInfo& callInfo = context.callInfo;
        const PreRenderInput& input = Require(extra.input);
        PreRenderOutput& output = Require(extra.output);
        const PreRenderCallbacks& callbacks = Require(extra.callbacks);
        if (callbacks.checkoutLayer == nullptr)
            ThrowHostError();

        // The probe: one pixel at the layer origin, whatever the host asked for.
        RenderRequest request = input.request;
        request.rect = { 0, 0, 1, 1 };
        request.field = 0;
        request.preserveRgbOfZeroAlpha = 0;
        CheckoutResult result {};
        CheckHost(callbacks.checkoutLayer(callInfo.effect, kParamInput, kProbeCheckoutId, &request,
            callInfo.currentTime, callInfo.timeStep, callInfo.timeScale, &result));

        const HostRect layerBounds = result.maxResultRect;
        request.rect = layerBounds;
        CheckHost(callbacks.checkoutLayer(callInfo.effect, kParamInput, kInputCheckoutId, &request,
            callInfo.currentTime, callInfo.timeStep, callInfo.timeScale, &result));

        // An empty layer is reported as it is; only bounds that are not empty
        // give the clamp a lower end at or below its upper end.
        output.maxResultRect = layerBounds;
        output.resultRect = IsEmpty(layerBounds) ? layerBounds : ClampInto(input.request.rect, layerBounds);
    }

    void SmartRender(RenderContext& context, SmartRenderExtra& extra)
    {
        const CallInfo& callInfo = context.callInfo;
        const SmartRenderInput& input = Require(extra.input);
        const SmartRenderCallbacks& callbacks = Require(extra.callbacks);
        if (callbacks.checkoutLayerPixels == nullptr || callbacks.checkoutOutput == nullptr)
            ThrowHostError();

        World* inputWorld = nullptr;
        CheckHost(callbacks.checkoutLayerPixels(callInfo.effect, kInputCheckoutId, &inputWorld));
        World* outputWorld = nullptr;
        CheckHost(callbacks.checkoutOutput(callInfo.effect, &outputWorld));
        if (inputWorld == nullptr || outputWorld == nullptr)
            return;

        context.inputWorld = inputWorld;
        context.outputWorld = outputWorld;
        context.smartExtra = &extra;

        if (IsEmpty(input.request.rect)) {
            const HostUtilities& utilities = Require(callInfo.utilities);
            if (utilities.fill == nullptr)
                ThrowHostError();
            CheckHost(utilities.fill(callInfo.effect, nullptr, nullptr, outputWorld));
            return;
        }
        if (inputWorld->width <= 0 || inputWorld->height <= 0 || outputWorld->width <= 0
            || outputWorld->height <= 0)
            return;
        RenderByPixelFormat(context);
    }

} // namespace

// Each command builds its context first, so that a host without suite access
// gets 516 before anything is read. Records the host failed to pass are
// answered with 516 rather than followed.

void ClassicRenderCommand(CallInfo* callInfo, CallResult* callResult, ParamArray params, World* output)
{
    RenderContext context(Require(callInfo), output);
    Require(callResult);
    if (params == nullptr)
        ThrowHostError();
    ParamRecord& inputLayer = Require(params[kParamInput]);
    context.inputWorld = &inputLayer.value.layer;
    RenderByPixelFormat(context);
}

void SmartPreRenderCommand(CallInfo* callInfo, CallResult* callResult, void* extra)
{
    RenderContext context(Require(callInfo), nullptr);
    Require(callResult);
    SmartPreRender(context, Require(static_cast<SmartPreRenderExtra*>(extra)));
}

void SmartRenderCommand(CallInfo* callInfo, CallResult* callResult, void* extra)
{
    RenderContext context(Require(callInfo), nullptr);
    Require(callResult);
    SmartRender(context, Require(static_cast<SmartRenderExtra*>(extra)));
}

} // namespace ornavel
