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
        const World view = ViewOf(state.input, found->second);
        state.checkedOutPixels = view;
        *world = &state.checkedOutPixels;
        return kHostErrNone;
    }

    // The output: the part of the frame the result rectangle that pre-render
    // reported covers, as a world of that size with the rectangle's corner as
    // its origin.
    HostError CheckoutOutput(HostEffectRef effect, World** world)
    {
        CallState& state = CallState::From(effect);
        if (world == nullptr)
            return kBadCallbackArgument;
        if (!state.outputCheckedOut) {
            state.output = ViewOf(*state.frame, state.outputRect);
            state.outputCheckedOut = true;
        }
        *world = &state.output;
        return kHostErrNone;
    }

    const PreRenderCallbacks kPreRender { CheckoutLayer };
    const SmartRenderCallbacks kSmartRender { CheckoutLayerPixels, CheckoutOutput };

} // namespace

const PreRenderCallbacks& PreRenderCallbackTable() { return kPreRender; }
const SmartRenderCallbacks& SmartRenderCallbackTable() { return kSmartRender; }

} // namespace minihost
