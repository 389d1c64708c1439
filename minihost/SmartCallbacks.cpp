// The host's side of smart render: the layer check-out of pre-render, and
// the check-outs of the layer's pixels and of the output in render.
#include "minihost/CallState.h"
#include "minihost/Rects.h"

#include <algorithm>

namespace minihost {

namespace {

    // The input layer can deliver at most the input world's bounds; what a
    // check-out delivers is its request within them.
    HostError CheckoutLayer(HostEffectRef effect, int32_t index, int32_t checkoutId,
        const RenderRequest* request, int32_t, int32_t, int32_t, CheckoutResult* result)
    {
        CallState& state = CallState::From(effect);
        if (state.layerCheckoutCalls++ == state.faults->failLayerCheckoutAt)
            return state.faults->code;
        if (index != 0 || request == nullptr || result == nullptr)
            return kBadCallbackArgument;
        const HostRect bounds { 0, 0, state.input.width, state.input.height };
        result->maxResultRect = bounds;
        result->resultRect = Intersect(request->rect, bounds);
        state.layerCheckouts[checkoutId] = result->resultRect;
        return kHostErrNone;
    }

    // The pixels of a pre-render check-out: a view into the input world of
    // the rectangle delivered, with that rectangle's corner as its origin.
    HostError CheckoutLayerPixels(HostEffectRef effect, int32_t checkoutId, World** world)
    {
        CallState& state = CallState::From(effect);
        if (world == nullptr)
            return kBadCallbackArgument;
        *world = nullptr;
        const auto found = state.layerCheckouts.find(checkoutId);
        if (found == state.layerCheckouts.end())
            return kBadCallbackArgument;
        const HostRect& rect = found->second;
        World view = state.input;
        const size_t pixelSize = PixelSize(DepthOfWorld(view));
        view.data = static_cast<uint8_t*>(state.input.data) + static_cast<ptrdiff_t>(rect.top) * view.rowBytes
            + static_cast<ptrdiff_t>(rect.left) * static_cast<ptrdiff_t>(pixelSize);
        view.width = rect.right - rect.left;
        view.height = rect.bottom - rect.top;
        view.extent = HostRect { 0, 0, view.width, view.height };
        view.originX = rect.left;
        view.originY = rect.top;
        state.checkedOutPixels = view;
        *world = &state.checkedOutPixels;
        return kHostErrNone;
    }

    // The output: a transparent world the size of the result rectangle that
    // pre-render reported, its corner as the origin.
    HostError CheckoutOutput(HostEffectRef effect, World** world)
    {
        CallState& state = CallState::From(effect);
        if (world == nullptr)
            return kBadCallbackArgument;
        if (!state.outputCheckedOut) {
            const HostRect& rect = state.outputRect;
            state.output
                = HostWorld(rect.right - rect.left, rect.bottom - rect.top, DepthOfWorld(state.input));
            state.output.world().originX = rect.left;
            state.output.world().originY = rect.top;
            state.outputCheckedOut = true;
        }
        *world = &state.output.world();
        return kHostErrNone;
    }

    const PreRenderCallbacks kPreRender { CheckoutLayer };
    const SmartRenderCallbacks kSmartRender { CheckoutLayerPixels, CheckoutOutput };

} // namespace

const PreRenderCallbacks& PreRenderCallbackTable() { return kPreRender; }
const SmartRenderCallbacks& SmartRenderCallbackTable() { return kSmartRender; }

} // namespace minihost
