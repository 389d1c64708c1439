// The two blur routines: samples along the straight source path between the
// two placements, or over eight interpolated placements, averaged as the mean
// sample alpha and the alpha-weighted mean of the sample colours, in straight
// (not premultiplied) form, so a fully transparent sample adds nothing to the
// colour.
#include "mapping/PixelRoutines.h"

#include <algorithm>
#include <type_traits>

namespace ornavel {

namespace {

    // The colour sums of integer depths are kept as integers: each addend is
    // an exact product below 2^32 and at most 16 are added, so every partial
    // sum in double would be exact too, and converting the integer sum at the
    // end gives the same bits. Integers stay in registers the sampler call
    // keeps, where doubles would be saved and reloaded around every call.
    template <typename Pixel>
    using ColourSum = std::conditional_t<PixelTraits<Pixel>::kIsFloat, double, uint64_t>;

    template <typename Pixel> struct BlurSums {
        ColourSum<Pixel> red = 0;
        ColourSum<Pixel> green = 0;
        ColourSum<Pixel> blue = 0;
        // Starts a hair above 0 so the colour quotient stays defined when every
        // sample is transparent.
        double alpha = 1e-7;
    };

    // channel * alpha: exact in integers (unsigned, so that even a sampler that
    // strays above the depth's range cannot overflow), in single precision for
    // float, then widened to double.
    template <typename Pixel>
    [[gnu::always_inline]] inline ColourSum<Pixel> WeightedChannel(
        typename PixelTraits<Pixel>::Channel channel, typename PixelTraits<Pixel>::Channel alpha)
    {
        if constexpr (PixelTraits<Pixel>::kIsFloat) {
            const float product = channel * alpha;
            return product;
        } else {
            return static_cast<uint32_t>(channel) * static_cast<uint32_t>(alpha);
        }
    }

    // A pixel's samples are taken in three passes: every position first, then
    // every sampler call, then the sums, in sample order throughout. Apart,
    // the positions of one pixel are worked out side by side, and between two
    // calls nothing is left to save and restore around them.
    template <typename Pixel, int32_t kMaxSamples> struct SampleBatch {
        FixedPoint at[static_cast<size_t>(kMaxSamples)];
        Pixel pixels[static_cast<size_t>(kMaxSamples)];
    };

    // Calls the sampler at the first n positions, in order, each into its own
    // pixel, cleared first so that a failing sampler that writes nothing adds
    // nothing. The OR of every sampler result.
    template <typename Pixel, int32_t kMaxSamples>
    [[gnu::always_inline]] inline HostError TakeSamples(
        const SampleContext<Pixel>& c, SampleBatch<Pixel, kMaxSamples>& batch, int32_t n)
    {
        // Kept in locals: any call might write any memory, so what is read
        // through c would be read again after every call.
        const SampleFunction<Pixel> sample = c.sampleFunction;
        const HostEffectRef effect = c.effectHandle;
        const SamplingParams* params = &c.samplingParams;
        HostError error = 0;
        for (int32_t k = 0; k < n; ++k) {
            batch.pixels[k] = Pixel {};
            error |= sample(effect, batch.at[k].x, batch.at[k].y, params, &batch.pixels[k]);
        }
        return error;
    }

    // The sums of the first n samples, added in sample order.
    template <typename Pixel>
    [[gnu::always_inline]] inline BlurSums<Pixel> SumSamples(const Pixel* pixels, int32_t n)
    {
        BlurSums<Pixel> sums;
        for (int32_t k = 0; k < n; ++k) {
            const Pixel& pixel = pixels[k];
            sums.red += WeightedChannel<Pixel>(pixel.red, pixel.alpha);
            sums.green += WeightedChannel<Pixel>(pixel.green, pixel.alpha);
            sums.blue += WeightedChannel<Pixel>(pixel.blue, pixel.alpha);
            sums.alpha += static_cast<double>(pixel.alpha);
        }
        return sums;
    }

    // Integer depths clamp to 0..max and truncate; float takes the nearest single.
    template <typename Pixel>
    [[gnu::always_inline]] inline typename PixelTraits<Pixel>::Channel ToChannel(double value)
    {
        using Channel = typename PixelTraits<Pixel>::Channel;
        if constexpr (PixelTraits<Pixel>::kIsFloat) {
            return static_cast<Channel>(value);
        } else {
            constexpr double kMax = PixelTraits<Pixel>::kMax;
            if (!(value > 0))
                return 0;
            return static_cast<Channel>(TruncateToInt32(std::min(value, kMax)));
        }
    }

    // Writes the average; weight is the share of one sample (1 / count).
    template <typename Pixel>
    [[gnu::always_inline]] inline void WriteAverage(const BlurSums<Pixel>& sums, double weight, Pixel* out)
    {
        const double inverse = 1 / sums.alpha;
        out->alpha = ToChannel<Pixel>(sums.alpha * weight);
        out->red = ToChannel<Pixel>(static_cast<double>(sums.red) * inverse);
        out->green = ToChannel<Pixel>(static_cast<double>(sums.green) * inverse);
        out->blue = ToChannel<Pixel>(static_cast<double>(sums.blue) * inverse);
    }

} // namespace

namespace {

    // Paths longer than this squared distance take the most samples without
    // the square root. It lies a little below (15 / 0.71)^2, so the last
    // stretch before it still counts 15.
    constexpr double kLongPathSquared = 446;
    constexpr int32_t kLongPathSamples = 16;
    // About one sample per 1.41 layer units of path.
    constexpr double kSamplesPerUnit = 0.71;

    // 1 + the integer part of s. An honest square root of a squared distance
    // of at most 446 gives s in [0, 15) and so 1 to 15 samples; the host's
    // root is trusted no further. A root that would give more samples takes
    // the long path's 16, which bounds the work per pixel, and one that gives
    // fewer than 1 (not a number, or below -1) takes no sample and weighs
    // nothing, so the output is transparent black at every depth.
    int32_t SampleCount(double s)
    {
        if (!(s > -1))
            return 0;
        if (s >= kLongPathSamples - 1)
            return kLongPathSamples;
        return 1 + TruncateToInt32(s);
    }

} // namespace

template <typename Pixel, int32_t kStyle>
HostError MapPixelLineBlur(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const SampleContext<Pixel>*>(context);
    const double px = x * c.scaleX;
    const double py = y * c.scaleY;
    const SourcePoint start = PlacePixel<kStyle>(c.styleIndex, px, py, c.open);
    const SourcePoint end = PlacePixel<kStyle>(c.styleIndex, px, py, c.close);
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double d2 = dx * dx + dy * dy;

    int32_t n = kLongPathSamples;
    double step = 0.0625;
    if (!(d2 > kLongPathSquared)) {
        n = SampleCount(kSamplesPerUnit * c.callInfo->utilities->squareRoot(d2));
        step = n > 0 ? 1.0 / n : 0.0;
    }

    SampleBatch<Pixel, kLongPathSamples> batch;
    double t = 0;
    for (int32_t k = 0; k < n; ++k) {
        batch.at[k] = MirroredPosition(c, { dx * t + start.x, dy * t + start.y });
        t += step;
    }
    const HostError error = TakeSamples(c, batch, n);
    WriteAverage(SumSamples(batch.pixels, n), step, out);
    return error;
}

namespace {

    constexpr double kStepWeight = 1.0 / kBlurSteps; // 0.125, exact

} // namespace

namespace {

    // The cell offsets of pixel i under the eight steps, wrapped on the spot
    // into spot; out of line, as only pixels outside the tables come here.
    [[gnu::noinline, gnu::cold]] const double* WrapStepsOnTheSpot(
        int32_t i, const double& scale, const Placement* steps, bool columns, double* spot)
    {
        for (int k = 0; k < kBlurSteps; ++k) {
            const Placement& p = steps[k];
            spot[k] = WrapPixelIntoCell(i, scale, columns ? p.gridOriginX : p.gridOriginY, p);
        }
        return spot;
    }

    // The cell offsets of pixel i under the eight steps: its table entries
    // where the table holds it, else wrapped into spot.
    inline const double* StepCellOffsets(const double* table, int32_t first, uint32_t count, int32_t i,
        const double& scale, const Placement* steps, bool columns, double* spot)
    {
        const uint32_t index = static_cast<uint32_t>(i) - static_cast<uint32_t>(first);
        if (index < count) [[likely]]
            return table + static_cast<size_t>(index) * kBlurSteps;
        return WrapStepsOnTheSpot(i, scale, steps, columns, spot);
    }

} // namespace

template <typename Pixel, int32_t kStyle>
HostError MapPixelStepBlur(void* context, int32_t x, int32_t y, Pixel*, Pixel* out)
{
    const auto& c = *static_cast<const SampleContext<Pixel>*>(context);
    double spotU[kBlurSteps];
    double spotV[kBlurSteps];
    const double* u
        = StepCellOffsets(c.cellOffsetX, c.offsetLeft, c.offsetColumns, x, c.scaleX, c.steps, true, spotU);
    const double* v
        = StepCellOffsets(c.cellOffsetY, c.offsetTop, c.offsetRows, y, c.scaleY, c.steps, false, spotV);
    SampleBatch<Pixel, kBlurSteps> batch;
    // Unrolled, each step's fold has branches of its own, which follow that
    // step's cell from pixel to pixel.
#pragma GCC unroll 8
    for (int k = 0; k < kBlurSteps; ++k)
        batch.at[k] = MirroredPosition(c, TurnOntoSource<kStyle>(c.styleIndex, u[k], v[k], c.steps[k]));
    const HostError error = TakeSamples(c, batch, kBlurSteps);
    WriteAverage(SumSamples(batch.pixels, kBlurSteps), kStepWeight, out);
    return error;
}

namespace {

    template <typename Pixel, int32_t kStyle>
    constexpr StyleRoutines<Pixel> kRoutinesOf { &MapPixelStill<Pixel, kStyle>,
        &MapPixelLineBlur<Pixel, kStyle>, &MapPixelStepBlur<Pixel, kStyle> };

} // namespace

template <typename Pixel> StyleRoutines<Pixel> RoutinesForStyle(int32_t styleIndex)
{
    switch (styleIndex) {
    case 0:
        return kRoutinesOf<Pixel, 0>;
    case 1:
        return kRoutinesOf<Pixel, 1>;
    case 2:
        return kRoutinesOf<Pixel, 2>;
    case 3:
        return kRoutinesOf<Pixel, 3>;
    case 4:
        return kRoutinesOf<Pixel, 4>;
    case 5:
        return kRoutinesOf<Pixel, 5>;
    case 6:
        return kRoutinesOf<Pixel, 6>;
    case 7:
        return kRoutinesOf<Pixel, 7>;
    case 8:
        return kRoutinesOf<Pixel, 8>;
    default:
        return kRoutinesOf<Pixel, kUnfoldedStyle>;
    }
}

template StyleRoutines<Pixel8> RoutinesForStyle<Pixel8>(int32_t);
template StyleRoutines<Pixel16> RoutinesForStyle<Pixel16>(int32_t);
template StyleRoutines<PixelFloat> RoutinesForStyle<PixelFloat>(int32_t);

// The general routines, with the context's own style index.
template HostError MapPixelLineBlur<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
template HostError MapPixelLineBlur<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
template HostError MapPixelLineBlur<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);
template HostError MapPixelStepBlur<Pixel8>(void*, int32_t, int32_t, Pixel8*, Pixel8*);
template HostError MapPixelStepBlur<Pixel16>(void*, int32_t, int32_t, Pixel16*, Pixel16*);
template HostError MapPixelStepBlur<PixelFloat>(void*, int32_t, int32_t, PixelFloat*, PixelFloat*);

} // namespace ornavel
