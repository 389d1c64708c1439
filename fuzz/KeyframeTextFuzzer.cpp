// The option texts of `ornavel render` (keyframes "F:V F:V ...", points
// "F:X,Y", frame ranges, rates, ratios, rectangles, styles, depths), from
// the fuzz input: the first byte picks the reader, the rest is the text.
// Each gives a value or an InputError; keyframes that were read are
// evaluated between, before and after their frames.
#include "CliError.h"
#include "OptionSyntax.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Evaluate(const minihost::Animated& track)
{
    for (const minihost::Keyframe& key : track.keys())
        for (const double frame : { key.frame - 0.5, key.frame, key.frame + 0.5 }) {
            (void)track.At(frame);
            (void)track.HeldAt(frame);
        }
}

void Evaluate(const minihost::AnimatedPoint& track)
{
    for (const minihost::PointKeyframe& key : track.keys())
        for (const double frame : { key.frame - 0.5, key.frame, key.frame + 0.5 })
            (void)track.At(frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ornavel::cli;
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 10) {
        case 0:
            Evaluate(ParseScalarTrack(text, "--size"));
            break;
        case 1:
            Evaluate(ParsePointTrack(text, "--center"));
            break;
        case 2: {
            const IntegerPair range = ReadFrameRange(text, "--frames");
            if (range.first < 0 || range.second < range.first)
                std::abort();
            break;
        }
        case 3: {
            const IntegerPair rate = ReadFrameRate(text, "--fps");
            if (rate.first <= 0 || rate.second <= 0)
                std::abort();
            break;
        }
        case 4: {
            const IntegerPair ratio = ReadRatio(text, "--pixel-aspect");
            if (ratio.first <= 0 || ratio.second <= 0)
                std::abort();
            break;
        }
        case 5: {
            const IntegerPair factors = ReadDownsample(text, "--downsample");
            if (factors.first <= 0 || factors.second <= 0)
                std::abort();
            break;
        }
        case 6: {
            const HostRect rect = ReadRect(text, "--roi");
            if (rect.left > rect.right || rect.top > rect.bottom)
                std::abort();
            break;
        }
        case 7: {
            static const std::vector<std::string> styles { "Unfold", "Wheel", "Fish Head", "Can Meas",
                "Flip Flop", "Flower", "Dia Cross", "Flipper", "Starlish" };
            const int32_t style = ReadStyle(text, "--mirroring", styles);
            if (style < 1 || style > int32_t(styles.size()))
                std::abort();
            break;
        }
        case 8:
            (void)ReadDepth(text, "--depth");
            break;
        default:
            (void)ReadProtocol(text, "--protocol");
            break;
        }
    } catch (const InputError&) {
    }
    return 0;
}
