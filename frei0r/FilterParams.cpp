/*
 * Keeps a frei0r host's values and turns them into the effect's parameters. SetFilterParam clamps
 * a value and stores it still as a frei0r value; the mapping to pixels, per cent, style number and
 * degrees waits until ToEffectParams. DefaultFilterSettings goes the other way, from the module's
 * registered defaults to frei0r values, so its formulas must stay the inverses of the mapping
 * functions. Nothing here locks: the entry points hold the instance's mutex while they set or get.
 */
#include "frei0r/FilterParams.h"

#include "frei0r/Frei0rApi.h"
#include "mapping/TruncateToInt32.h"
#include "params/ParamIndex.h"

#include <algorithm>
#include <cmath>

namespace ornavel::frei0r {

namespace {

    // Nine styles, one every 1/8, in the popup's order from "Unfold" (1).
    constexpr int64_t kMirroringStyles = 9;
    constexpr double kMirroringStep = 1.0 / double(kMirroringStyles - 1);

    // Linear Size is the per cent divided by this: 0..1 spans 0 .. 1000 %,
    // the module's valid sizes included.
    constexpr double kSizePercentScale = 1000.0;

    constexpr double kMaxRotationTurns = kMaxRotationDegrees / 360.0;

    // Indexed by FilterParamIndex, so the rows must keep the enum's order. The defaults quoted in
    // the texts are typed by hand and do not follow the module: 0.43368, for one, is log10(20) /
    // 3.
    const FilterParamInfo kInfos[kFilterParamCount] = {
        { "Center", F0R_PARAM_POSITION,
            "Where on the frame the pattern is taken from: x and y as fractions of the frame's width and "
            "height; 0.5, 0.5 (the default) is the middle. Center X Fraction and Center Y Fraction take its "
            "place once either differs from 0.5" },
        { "Size", F0R_PARAM_DOUBLE,
            "Cell edge in per cent of the frame width: 10^(3 x value), so 0 gives 1 %, 1/3 gives 10 %, 2/3 "
            "gives 100 % and 1 gives 1000 %; the default 0.43368 gives 20 %. Linear Size takes its place "
            "once it differs from its default" },
        { "Mirroring", F0R_PARAM_DOUBLE,
            "Mirroring style, the nearest of nine steps of 1/8: 0 Unfold, 0.125 Wheel, 0.25 Fish Head, "
            "0.375 Can Meas, 0.5 Flip Flop, 0.625 Flower (the default), 0.75 Dia Cross, 0.875 Flipper, "
            "1 Starlish" },
        { "Rotation", F0R_PARAM_DOUBLE,
            "Pattern angle in turns: 360 x value degrees, so 0 (the default) is 0 degrees, 0.25 is 90 "
            "degrees and 3 is three whole turns; negative values turn the other way, up to 32767 degrees "
            "either way" },
        { "Floating Center", F0R_PARAM_BOOL,
            "On: a cell is centred on Center, so the grid follows it; off (the default): the grid stays "
            "centred on the frame" },
        { "Render Threads", F0R_PARAM_DOUBLE,
            "How many threads render each frame: 0 (the default) for one per processor core, else the number "
            "itself (not a fraction), up to 1024" },
        { "Center X Fraction", F0R_PARAM_DOUBLE,
            "The centre's x as a fraction of the frame's width, 0.5 (the default) the middle; with Center Y "
            "Fraction it places the centre in place of Center whenever either differs from 0.5, for hosts "
            "that pass no positions" },
        { "Center Y Fraction", F0R_PARAM_DOUBLE,
            "The centre's y as a fraction of the frame's height, 0.5 (the default) the middle; see Center X "
            "Fraction" },
        { "Linear Size", F0R_PARAM_DOUBLE,
            "Cell edge in per cent of the frame width, divided by 1000 (linear, so keys interpolate in per "
            "cent): 0.01 gives 10 %, 0.02 (the default) 20 %, 1 gives 1000 %, and below 0.001 it is 1 %; "
            "takes the place of Size whenever it differs from its default" },
    };

    // NaN fails both comparisons and comes back unchanged, which is why Store tests for it first;
    // an infinity ends at a bound.
    double Clamp(double value, double low, double high)
    {
        return value < low ? low : (value > high ? high : value);
    }

    // Keeps `value`, clamped into low..high, in `setting`; NaN leaves the
    // setting as it was.
    void Store(double& setting, double value, double low = 0.0, double high = 1.0)
    {
        if (!std::isnan(value))
            setting = Clamp(value, low, high);
    }

    // The stored value of a single-number parameter; null for the centre.
    template <typename Settings> auto Field(Settings& settings, int index) -> decltype(&settings.size)
    {
        // Settings is deduced const or not, so the setter can write through the pointer and the
        // getter cannot. Unknown indices give null as the centre does, so callers must test.
        switch (index) {
        case kFilterSize:
            return &settings.size;
        case kFilterMirroring:
            return &settings.mirroring;
        case kFilterRotation:
            return &settings.rotation;
        case kFilterFloatingCenter:
            return &settings.floatingCenter;
        case kFilterThreads:
            return &settings.threads;
        case kFilterCenterX:
            return &settings.centerXNumber;
        case kFilterCenterY:
            return &settings.centerYNumber;
        case kFilterSizePercent:
            return &settings.sizePercent;
        default:
            return nullptr;
        }
    }

    double Unfixed(HostFixed value) { return value / 65536.0; }

} // namespace

FilterSettings DefaultFilterSettings(const minihost::Module& module)
{
    const PointDef& center = module.parameter(kParamCenter).record.value.point;
    const double sizePercent = Unfixed(module.parameter(kParamSize).record.value.fixedSlider.defaultValue);
    const int32_t style = module.parameter(kParamMirroring).record.value.popup.defaultValue;
    const double degrees = Unfixed(module.parameter(kParamRotation).record.value.angle.defaultValue);
    const bool floating = module.parameter(kParamFloatingCenter).record.value.checkbox.defaultValue != 0;
    // The point's default is in per cent of the layer.
    const double x = Unfixed(center.xDefault) / 100.0;
    const double y = Unfixed(center.yDefault) / 100.0;
    // The order is that of FilterSettings' fields. A 20 per cent size gives log10(20) / 3 =
    // 0.43368 and 20 / 1000 = 0.02; x and y go in twice so that both forms of the centre agree.
    // The logarithm needs a default size above zero.
    return { x, y, std::log10(sizePercent) / 3.0, MirroringValue(style), degrees / 360.0,
        floating ? 1.0 : 0.0, 0.0, x, y, sizePercent / kSizePercentScale };
}

const FilterParamInfo& FilterParamInfoAt(int index) { return kInfos[index]; }

double SizePercent(double value) { return std::pow(10.0, 3.0 * value); }

double LinearSizePercent(double value) { return kSizePercentScale * value; }

// Adding 0.5 before truncating rounds to the nearest step, halves upward: 0.625 / 0.125 + 0.5 =
// 5.5 gives 5, so style 6; 1.0 gives 8.5, so style 9. This rounding holds for values from 0 up,
// the range Store keeps.
int32_t MirroringChoice(double value) { return 1 + TruncateToInt32(value / kMirroringStep + 0.5); }

double MirroringValue(int64_t style)
{
    // Clamped while still an integer, then counted from 0: style 6 gives 5 x 0.125 = 0.625, and
    // style 12 is taken as 9 and gives 1.
    return static_cast<double>(std::clamp<int64_t>(style, 1, kMirroringStyles) - 1) * kMirroringStep;
}

double RotationDegrees(double value) { return 360.0 * value; }

bool FloatingCenterOn(double value) { return value >= 0.5; }

unsigned ThreadCount(double value)
{
    if (!(value >= 1.0)) // NaN too
        return 0;
    // Bounding before the conversion keeps the number within what an int32_t holds.
    if (value >= kMaxFilterThreads)
        return kMaxFilterThreads;
    return static_cast<unsigned>(TruncateToInt32(value));
}

void SetFilterParam(FilterSettings& settings, int index, const void* value)
{
    if (index == kFilterCenter) {
        // What value points at depends on the index. The coordinates are stored separately, so a
        // NaN x leaves the old x while y still changes.
        const auto* position = static_cast<const f0r_param_position_t*>(value);
        Store(settings.centerX, position->x);
        Store(settings.centerY, position->y);
        return;
    }
    double* field = Field(settings, index);
    if (field == nullptr)
        return;
    const double number = *static_cast<const double*>(value);
    // A count, not a fraction, so Store's default range would not do: 3.7 is kept as 3, 2000 as
    // 1024 and -2 as 0.
    if (index == kFilterThreads) {
        // A whole number of threads.
        if (!std::isnan(number))
            *field
                = number < 0.0 ? 0.0 : (number > kMaxFilterThreads ? kMaxFilterThreads : std::floor(number));
    } else if (index == kFilterRotation) {
        // Whole turns are kept, not wrapped: 3 stays 1080 degrees, so keys from 0 to 3 spin three
        // times.
        Store(*field, number, -kMaxRotationTurns, kMaxRotationTurns);
    } else {
        Store(*field, number);
    }
}

// Gives back the value as kept: a Size set to 1.5 reads as 1, a Floating Center set to 0.7 as 0.7.
// An unknown index leaves the caller's memory untouched.
void GetFilterParam(const FilterSettings& settings, int index, void* value)
{
    if (index == kFilterCenter) {
        auto* position = static_cast<f0r_param_position_t*>(value);
        position->x = settings.centerX;
        position->y = settings.centerY;
    } else if (const double* field = Field(settings, index)) {
        *static_cast<double*>(value) = *field;
    }
}

minihost::EffectParams ToEffectParams(const FilterSettings& settings, const FilterSettings& defaults,
    const minihost::Module& module, int32_t width, int32_t height)
{
    // The comparison is exact, so a number set back to the very default counts as unset. One
    // differing number switches both coordinates: with 0.3 and 0.5 against defaults of 0.5, the
    // position's y is ignored too, and x lands on pixel 576 of 1920.
    const bool centerNumbers = settings.centerXNumber != defaults.centerXNumber
        || settings.centerYNumber != defaults.centerYNumber;
    const double x = centerNumbers ? settings.centerXNumber : settings.centerX;
    const double y = centerNumbers ? settings.centerYNumber : settings.centerY;
    const FixedSliderDef& slider = module.parameter(kParamSize).record.value.fixedSlider;
    const double percent = settings.sizePercent != defaults.sizePercent
        ? LinearSizePercent(settings.sizePercent)
        : SizePercent(settings.size);

    minihost::EffectParams params;
    params.center = minihost::Point { x * width, y * height };
    // Both forms and the slider's bounds are in per cent here, so one clamp serves; a Linear Size
    // of 0 is raised to the slider's minimum.
    params.size = Clamp(percent, Unfixed(slider.validMin), Unfixed(slider.validMax));
    params.mirroring = MirroringChoice(settings.mirroring);
    params.rotation = RotationDegrees(settings.rotation);
    params.floating = FloatingCenterOn(settings.floatingCenter) ? 1.0 : 0.0;
    return params;
}

} // namespace ornavel::frei0r
