#include "render/ChooseRoutine.h"

namespace ornavel {

namespace {

    // Bit n set: style n always blurs along straight paths (1, 6 and 9).
    constexpr uint32_t kLinePathStyles = 0x242;
    constexpr uint32_t kLastStyle = 9;

} // namespace

RoutineKind ChooseRoutine(HostFixed shutterAngle, const FrameParameters& parameters)
{
    bool blur = false;
    bool line = true;
    if (shutterAngle != 0) {
        const ShutterValues& open = parameters.open;
        const ShutterValues& close = parameters.close;
        if (open.angle != close.angle)
            blur = true;
        if (open.cx != close.cx || open.cy != close.cy) {
            blur = true;
            line = !parameters.floating;
        }
        if (open.size != close.size) {
            blur = true;
            line = false;
        }
        // Taken as unsigned, so a negative style is out of range too.
        const uint32_t style = static_cast<uint32_t>(parameters.style);
        if (style <= kLastStyle && ((kLinePathStyles >> style) & 1u) != 0)
            line = true;
    }
    if (!blur)
        return RoutineKind::Still;
    return line ? RoutineKind::LineBlur : RoutineKind::StepBlur;
}

} // namespace ornavel
