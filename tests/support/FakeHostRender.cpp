// The render side of the host double: parameter check-out, the iterate,
// sampling and world suites, fill and the smart-render callbacks.
#include "support/FakeHost.h"

#include "mapping/PixelRoutines.h"

#include <algorithm>
#include <cmath>

namespace ornavel::test {

namespace {

    // Scales to 16.16 fixed point: 0.5 becomes 32768 and 20.0 becomes 1310720.
    HostFixed ToFixed(double value) { return RoundToInt32(value * 65536.0); }

    // The call is logged and stored before a refusal is returned, so a refused check-out still
    // shows in both lists. Its record is left untouched.
    HostError CheckoutParam(HostEffectRef effect, int32_t index, int32_t time, int32_t timeStep,
        int32_t timeScale, ParamRecord* record)
    {
        FakeHost& host = FakeHost::From(effect);
        host.log.push_back("checkout " + std::to_string(index) + " @" + std::to_string(time));
        // The size before the push is this call's number, counted from 0: with refuseCheckoutAt at
        // 2, the third call is refused. The default of -1 never matches.
        const bool refuse = static_cast<int>(host.checkouts.size()) == host.refuseCheckoutAt;
        host.checkouts.push_back({ index, time, timeStep, timeScale });
        if (refuse)
            return host.refuseCheckoutCode;
        *record = ParamRecord {};
        record->identifier = index;
        // A value for this exact time wins over the value for the index alone; with neither, the
        // value keeps the zeros set above.
        if (const auto at = host.paramValuesAt.find({ index, time }); at != host.paramValuesAt.end())
            record->value = at->second;
        else if (const auto any = host.paramValues.find(index); any != host.paramValues.end())
            record->value = any->second;
        return kHostErrNone;
    }

    // Nothing is paired with a check-out here. To test for balance, compare paramReleases with the
    // successful check-outs, because checkouts holds the refused ones too.
    HostError ReleaseParam(HostEffectRef effect, ParamRecord*)
    {
        FakeHost& host = FakeHost::From(effect);
        host.log.push_back("release param");
        ++host.paramReleases;
        return kHostErrNone;
    }

    // Both offsets are widened to ptrdiff_t before multiplying, so a large world does not overflow
    // 32 bits. The caller must keep x and y inside the world.
    template <typename Pixel> Pixel& PixelOf(World& world, int32_t x, int32_t y)
    {
        return *reinterpret_cast<Pixel*>(static_cast<unsigned char*>(world.data)
            + static_cast<ptrdiff_t>(y) * world.rowBytes
            + static_cast<ptrdiff_t>(x) * static_cast<ptrdiff_t>(sizeof(Pixel)));
    }

    // refcon must point at a SampleContext for this Pixel type, since that many bytes are read
    // from it even when the area is empty.
    template <typename Pixel>
    HostError Iterate(CallInfo* callInfo, int32_t progressBase, int32_t progressFinal, World* source,
        const HostRect* area, void* refcon, typename PixelTraits<Pixel>::PixelFunction routine,
        World* destination)
    {
        FakeHost& host = FakeHost::From(callInfo->effect);
        host.log.push_back("iterate");
        host.iterations.push_back({ PixelTraits<Pixel>::kPixelFormat, progressBase, progressFinal, source,
            *area, refcon, reinterpret_cast<FakeHost::AnyFunction>(routine), destination });
        // Copied before duringIterate and the loop, so the captured context survives a hook that
        // throws.
        const auto* bytes = static_cast<const unsigned char*>(refcon);
        host.capturedContext.assign(bytes, bytes + sizeof(SampleContext<Pixel>));
        if (host.duringIterate)
            host.duringIterate();
        HostError first = kHostErrNone;
        // right and bottom are exclusive, so an empty area calls no routine and returns
        // kHostErrNone.
        for (int32_t y = area->top; y < area->bottom; ++y) {
            for (int32_t x = area->left; x < area->right; ++x) {
                // The input pixel argument is null, so the routine must not read it; only the
                // destination pixel at the same x and y is supplied.
                const HostError result = routine(refcon, x, y, nullptr, &PixelOf<Pixel>(*destination, x, y));
                // An error does not end the loop: the remaining pixels are still visited, and
                // codes after the first non-zero one are dropped.
                if (first == kHostErrNone)
                    first = result;
            }
        }
        return first;
    }

    // Nearest pixel to a 16.16 position, clamped to the source.
    template <typename Pixel>
    HostError Sample(HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, Pixel* out)
    {
        FakeHost& host = FakeHost::From(effect);
        // Counted before the early return, so samples includes the failed calls.
        ++host.samples;
        if (host.sampleResult != kHostErrNone)
            return host.sampleResult;
        World& source = *params->sourceWorld;
        // Adding 0x8000, a half, before the shift rounds to the nearest pixel: 2.5 is 0x28000, the
        // sum is 0x30000 and the index 3. A position of -0.75 gives -1, which clamps to 0. The sum
        // is 64-bit so that positions near the top of the 32-bit range do not wrap. size must be
        // at least 1, or the clamp's bounds would be out of order.
        const auto nearest = [](HostFixed position, int32_t size) {
            const int64_t index = (static_cast<int64_t>(position) + 0x8000) >> 16;
            return static_cast<int32_t>(std::clamp<int64_t>(index, 0, size - 1));
        };
        *out = PixelOf<Pixel>(source, nearest(x, source.width), nearest(y, source.height));
        return kHostErrNone;
    }

    // The effect samples between pixels; a call of the whole-pixel sampler
    // shows up as this code.
    constexpr HostError kWholePixelSamplerCalled = 0x6E6F;
    template <typename Pixel>
    HostError WholePixelSample(HostEffectRef, HostFixed, HostFixed, const SamplingParams*, Pixel*)
    {
        return kWholePixelSamplerCalled;
    }

    // The world must carry a FakeWorld in hostData, which is also how a const World leads to a
    // counter that can be changed. Success is returned even when no format is written, so the
    // caller then keeps whatever its variable held.
    HostError GetPixelFormat(const World* world, int32_t* pixelFormat)
    {
        FakeWorld& fake = FakeWorld::From(world);
        ++fake.formatQueries;
        if (fake.answersFormat)
            *pixelFormat = fake.pixelFormat;
        return kHostErrNone;
    }

    HostError Fill(HostEffectRef effect, const Pixel8* colour, const HostRect* rect, World* world)
    {
        FakeHost& host = FakeHost::From(effect);
        host.log.push_back("fill");
        host.fills.push_back({ colour != nullptr, rect != nullptr, world });
        // Only a whole-world clear changes pixels. A call with a colour or a rectangle is recorded
        // and answered with fillResult, but the storage stays as it was.
        if (host.fillResult == kHostErrNone && colour == nullptr && rect == nullptr) {
            FakeWorld& fake = FakeWorld::From(world);
            std::fill(fake.storage.begin(), fake.storage.end(), 0);
        }
        return host.fillResult;
    }

    HostError CheckoutLayer(HostEffectRef effect, int32_t index, int32_t checkoutId,
        const RenderRequest* request, int32_t time, int32_t timeStep, int32_t timeScale,
        CheckoutResult* result)
    {
        FakeHost& host = FakeHost::From(effect);
        host.log.push_back("layer " + std::to_string(checkoutId));
        const bool refuse = static_cast<int>(host.layerCheckouts.size()) == host.refuseLayerCheckoutAt;
        // The request is stored by value, so a test can read it after the caller's own structure
        // is gone.
        host.layerCheckouts.push_back({ index, checkoutId, *request, time, timeStep, timeScale });
        if (refuse)
            return host.refuseLayerCheckoutCode;
        result->maxResultRect = host.layerBounds;
        // The requested rectangle is echoed without clipping to layerBounds, so resultRect can be
        // larger than maxResultRect.
        result->resultRect = request->rect;
        return kHostErrNone;
    }

    // The id is recorded but not matched against the earlier layer check-outs. A null smartInput
    // is handed out together with a success code.
    HostError CheckoutLayerPixels(HostEffectRef effect, int32_t checkoutId, World** world)
    {
        FakeHost& host = FakeHost::From(effect);
        host.log.push_back("pixels " + std::to_string(checkoutId));
        host.pixelCheckoutIds.push_back(checkoutId);
        if (host.refusePixelsCode != kHostErrNone)
            return host.refusePixelsCode;
        *world = host.smartInput;
        return kHostErrNone;
    }

    HostError CheckoutOutput(HostEffectRef effect, World** world)
    {
        FakeHost& host = FakeHost::From(effect);
        host.log.push_back("output");
        if (host.refuseOutputCode != kHostErrNone)
            return host.refuseOutputCode;
        *world = host.smartOutput;
        return kHostErrNone;
    }

    // These tables have static storage, so the addresses put into suites stay valid for as long as
    // any host uses them.
    constexpr IterateSuite8 kIterate8 { Iterate<Pixel8> };
    constexpr IterateSuite16 kIterate16 { Iterate<Pixel16> };
    constexpr IterateSuiteFloat kIterateFloat { Iterate<PixelFloat> };
    constexpr SamplingSuite8 kSampling8 { WholePixelSample<Pixel8>, Sample<Pixel8> };
    constexpr SamplingSuite16 kSampling16 { WholePixelSample<Pixel16>, Sample<Pixel16> };
    constexpr SamplingSuiteFloat kSamplingFloat { WholePixelSample<PixelFloat>, Sample<PixelFloat> };
    // Only the format query is filled in; the two null entries must not be called.
    constexpr WorldSuite2 kWorldSuite { nullptr, nullptr, GetPixelFormat };

} // namespace

// Has to run before the render commands, which pass paramPointers and the two extra records. Those
// hold addresses inside this object, so a copied host would still point into the first one.
void FakeHost::InstallRenderCallbacks()
{
    utilities.checkoutParam = CheckoutParam;
    utilities.releaseParam = ReleaseParam;
    utilities.fill = Fill;
    suites[HOST_SUITE_ITERATE8] = &kIterate8;
    suites[HOST_SUITE_ITERATE16] = &kIterate16;
    suites[HOST_SUITE_ITERATE_FLOAT] = &kIterateFloat;
    suites[HOST_SUITE_SAMPLING8] = &kSampling8;
    suites[HOST_SUITE_SAMPLING16] = &kSampling16;
    suites[HOST_SUITE_SAMPLING_FLOAT] = &kSamplingFloat;
    suites[HOST_SUITE_WORLD] = &kWorldSuite;
    preRenderCallbacks.checkoutLayer = CheckoutLayer;
    preRenderExtra = { &preRenderInput, &preRenderOutput, &preRenderCallbacks };
    smartRenderCallbacks = { CheckoutLayerPixels, CheckoutOutput };
    smartRenderExtra = { &smartRenderInput, &smartRenderCallbacks };
    for (int i = 0; i < 6; ++i)
        paramPointers[i] = &paramRecords[i];
}

ParamValue FakeHost::Fixed(double value)
{
    ParamValue result {};
    result.fixedSlider.value = ToFixed(value);
    return result;
}

ParamValue FakeHost::Point(double x, double y)
{
    ParamValue result {};
    result.point.xValue = ToFixed(x);
    result.point.yValue = ToFixed(y);
    return result;
}

// Written through the popup member, which serves for check boxes as well.
ParamValue FakeHost::Integer(int32_t value)
{
    ParamValue result {};
    result.popup.value = value;
    return result;
}

// Indices start at 1 because record 0 is the input layer. A 200 by 101 input puts the centre at
// (100, 50.5). Entries already in paramValues for 1 to 5 are overwritten, so call this before
// setting a test's own values; paramValuesAt is untouched and still takes precedence.
void FakeHost::SetDefaultParameters(int32_t inputWidth, int32_t inputHeight)
{
    paramValues[1] = Point(0.5 * inputWidth, 0.5 * inputHeight);
    paramValues[2] = Fixed(20.0);
    paramValues[3] = Integer(6);
    paramValues[4] = Fixed(0.0);
    paramValues[5] = Integer(0);
}

// Only the World record is assigned to parameter 0. Its data and hostData still refer to input, so
// sampling and format queries reach the caller's pixels.
HostError FakeHost::ClassicRender(const FakeWorld& input, FakeWorld& output)
{
    paramRecords[0].value.layer = input.world;
    return Call(kCommandRender, paramPointers, &output.world);
}

// No output world is passed; the command's results are read from preRenderOutput, to which
// preRenderExtra points.
HostError FakeHost::SmartPreRender(const HostRect& request)
{
    preRenderInput.request.rect = request;
    return Call(kCommandSmartPreRender, paramPointers, nullptr, &preRenderExtra);
}

// A null input or output makes the matching check-out succeed with a null world. Only the request
// rectangle is set in smartRenderInput, and nothing is carried over from preRenderOutput, so a
// test sets any other field itself.
HostError FakeHost::SmartRender(FakeWorld* input, FakeWorld* output, const HostRect& request)
{
    smartInput = input != nullptr ? &input->world : nullptr;
    smartOutput = output != nullptr ? &output->world : nullptr;
    smartRenderInput.request.rect = request;
    return Call(kCommandSmartRender, paramPointers, nullptr, &smartRenderExtra);
}

} // namespace ornavel::test
