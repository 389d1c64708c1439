/*
 * Keeps a filter's parameters as the 0..1 numbers a host works in and turns them into the effect's
 * units only when a frame needs them. SetFilterParam clamps on the way in, so the mappings can
 * rely on their range, and GetFilterParam hands back the stored number, not the mapped one.
 * ToEffectParams then runs the mappings for one frame size. None of these functions locks, so
 * callers sharing one FilterSettings between threads must take turns themselves.
 */
#include "frei0r/FilterParams.h"

#include "frei0r/Frei0rApi.h"
#include "mapping/TruncateToInt32.h"
#include "params/ParamIndex.h"

#include <cmath>

namespace ornavel::frei0r {

namespace {

    // log10(20) / 3: the size value that gives the effect's default of 20 per cent.
    const double kDefaultSize = std::log10(20.0) / 3.0;

    // Nine styles, one every 1/8, in the popup's order from "Unfold" (1).
    constexpr double kMirroringStep = 0.125;
    // The inverse of MirroringChoice: style 6 gives (6 - 1) x 0.125 = 0.625, which maps back to 6.
    constexpr double kDefaultMirroring = (static_cast<int32_t>(MirrorStyle::Flower) - 1) * kMirroringStep;

    // Looked up by FilterParamIndex, so the rows must stay in that enum's order.
    const FilterParamInfo kInfos[kFilterParamCount] = {
        { "Center", F0R_PARAM_POSITION,
            "Where on the frame the pattern is taken from: x and y as fractions of the frame's width and "
            "height; 0.5, 0.5 (the default) is the middle" },
        { "Size", F0R_PARAM_DOUBLE,
            "Cell edge in per cent of the frame width: 10^(3 x value), so 0 gives 1 %, 1/3 gives 10 %, 2/3 "
            "gives 100 % and 1 gives 1000 %; the default 0.43368 gives 20 %" },
        { "Mirroring", F0R_PARAM_DOUBLE,
            "Mirroring style, the nearest of nine steps of 1/8: 0 Unfold, 0.125 Wheel, 0.25 Fish Head, "
            "0.375 Can Meas, 0.5 Flip Flop, 0.625 Flower (the default), 0.75 Dia Cross, 0.875 Flipper, "
            "1 Starlish" },
        { "Rotation", F0R_PARAM_DOUBLE,
            "Pattern angle in degrees: 360 x value, so 0 (the default) is 0 degrees and 0.25 is 90 degrees" },
        { "Floating Center", F0R_PARAM_BOOL,
            "On: a cell is centred on Center, so the grid follows it; off (the default): the grid stays "
            "centred on the frame" },
        { "Render Threads", F0R_PARAM_DOUBLE,
            "How many threads render each frame: 0 (the default) for one per processor core, else the number "
            "itself (not a fraction), up to 1024" },
    };

    // frei0r values lie in 0..1: a value outside is clamped, NaN leaves the
    // setting as it was.
    void Store(double& setting, double value)
    {
        // NaN fails both comparisons below and would otherwise be stored as it is.
        if (std::isnan(value))
            return;
        setting = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    }

    // A whole number of threads, clamped into 0..kMaxFilterThreads; NaN
    // leaves the setting as it was.
    void StoreThreads(double& setting, double value)
    {
        if (std::isnan(value))
            return;
        // Rounds down after clamping: 7.9 is kept as 7, and 0.5 becomes 0, which means every core.
        setting = value < 0.0 ? 0.0 : (value > kMaxFilterThreads ? kMaxFilterThreads : std::floor(value));
    }

    // The stored value of a single-number parameter of 0..1; null for the
    // centre and the thread count.
    template <typename Settings> auto Field(Settings& settings, int index) -> decltype(&settings.size)
    {
        // Being a template on Settings, this gives a writable pointer to the setter and a const
        // one to the getter from a single switch.
        switch (index) {
        case kFilterSize:
            return &settings.size;
        case kFilterMirroring:
            return &settings.mirroring;
        case kFilterRotation:
            return &settings.rotation;
        case kFilterFloatingCenter:
            return &settings.floatingCenter;
        // Also reached by an unknown index, which makes setting and getting do nothing; the getter
        // then leaves the caller's value untouched.
        default:
            return nullptr;
        }
    }

} // namespace

FilterSettings DefaultFilterSettings()
{
    // Filled by position, all doubles: reordering the members of FilterSettings would still
    // compile but mix up the defaults.
    return { 0.5, 0.5, kDefaultSize, kDefaultMirroring, 0.0, 0.0, 0.0 };
}

// There is no range check here; f0r_get_param_info turns away a bad index before calling.
const FilterParamInfo& FilterParamInfoAt(int index) { return kInfos[index]; }

// Equal steps of the value multiply the size equally: each added 1/3 makes it ten times larger.
double SizePercent(double value) { return std::pow(10.0, 3.0 * value); }

// Adding 0.5 before truncating rounds to the nearest step: 0.3 / 0.125 = 2.4, plus 0.5 is 2.9, cut
// to 2, so style 3. The top value 1 gives 8.5, cut to 8, so style 9.
int32_t MirroringChoice(double value) { return 1 + TruncateToInt32(value / kMirroringStep + 0.5); }

double RotationDegrees(double value) { return 360.0 * value; }

bool FloatingCenterOn(double value) { return value >= 0.5; }

unsigned ThreadCount(double value)
{
    if (!(value >= 1.0)) // NaN too
        return 0;
    // Tested before the conversion, so that only numbers from 1 up to the limit are ever
    // converted.
    if (value >= kMaxFilterThreads)
        return kMaxFilterThreads;
    return static_cast<unsigned>(TruncateToInt32(value));
}

void SetFilterParam(FilterSettings& settings, int index, const void* value)
{
    // The index alone decides what value points at: two doubles for the centre, one for the
    // others.
    if (index == kFilterCenter) {
        const auto* position = static_cast<const f0r_param_position_t*>(value);
        // The coordinates are stored separately, so a NaN in x keeps the old x while y is still
        // taken.
        Store(settings.centerX, position->x);
        Store(settings.centerY, position->y);
    } else if (index == kFilterThreads) {
        StoreThreads(settings.threads, *static_cast<const double*>(value));
    } else if (double* field = Field(settings, index)) {
        Store(*field, *static_cast<const double*>(value));
    }
}

void GetFilterParam(const FilterSettings& settings, int index, void* value)
{
    if (index == kFilterCenter) {
        auto* position = static_cast<f0r_param_position_t*>(value);
        position->x = settings.centerX;
        position->y = settings.centerY;
    } else if (index == kFilterThreads) {
        *static_cast<double*>(value) = settings.threads;
    } else if (const double* field = Field(settings, index)) {
        *static_cast<double*>(value) = *field;
    }
}

minihost::EffectParams ToEffectParams(const FilterSettings& settings, int32_t width, int32_t height)
{
    // The thread count is left out, as it belongs to the render settings and not to the effect.
    minihost::EffectParams params;
    // A centre of 0.5, 0.5 on a 1920 x 1080 frame becomes 960, 540.
    params.center = minihost::Point { settings.centerX * width, settings.centerY * height };
    params.size = SizePercent(settings.size);
    params.mirroring = MirroringChoice(settings.mirroring);
    params.rotation = RotationDegrees(settings.rotation);
    params.floating = FloatingCenterOn(settings.floatingCenter) ? 1.0 : 0.0;
    return params;
}

} // namespace ornavel::frei0r
