// The utility functions of CallInfo: parameter registration, check-out and
// release, the C library's trigonometry, square root and formatted print,
// and fill.
#include "minihost/CallState.h"
#include "minihost/Rects.h"
#include "minihost/RowHandoff.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace minihost {

namespace {

    // A std::string must not be built from a null pointer, so a missing label becomes an empty
    // text.
    std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

    // An empty piece between two bars counts as a name but one after the last bar does not: "a||b"
    // gives three names, "a|b|" two.
    std::vector<std::string> SplitChoices(const char* choices)
    {
        std::vector<std::string> names;
        if (choices == nullptr)
            return names;
        std::stringstream stream(choices);
        std::string name;
        while (std::getline(stream, name, '|'))
            names.push_back(name);
        return names;
    }

    // Appends a copy of the record to the definitions; index -1 is the one position accepted.
    HostError RegisterParam(HostEffectRef effect, int32_t index, const ParamRecord* record)
    {
        CallState& state = CallState::From(effect);
        if (state.definitions == nullptr || record == nullptr || index != -1)
            return kBadCallbackArgument;
        // The count is taken before the comparison, so 0 fails the first registration. Calls
        // refused above do not count.
        if (state.paramRegistrations++ == state.faults->failParamRegistrationAt)
            return state.faults->code;
        ParameterDefinition definition;
        definition.record = *record;
        // The name may fill its array without a terminator, so the read stops at kParamNameSize
        // bytes.
        definition.name = std::string(record->name, strnlen(record->name, kParamNameSize));
        // The value is a union: the choices pointer may be read only when the type code says
        // popup, and the label below only for a check box.
        if (record->typeCode == kParamTypePopup)
            definition.choices = SplitChoices(record->value.popup.choices);
        if (record->typeCode == kParamTypeCheckbox)
            definition.label = TextOrEmpty(record->value.checkbox.label);
        state.definitions->push_back(std::move(definition));
        return kHostErrNone;
    }

    HostError CheckoutParam(
        HostEffectRef effect, int32_t index, int32_t time, int32_t timeStep, int32_t, ParamRecord* record)
    {
        CallState& state = CallState::From(effect);
        // Counted before the arguments are checked, so a refused call uses up a number too, unlike
        // in RegisterParam.
        if (state.paramCheckoutCalls++ == state.faults->failParamCheckoutAt)
            return state.faults->code;
        // An index equal to the parameter count is valid, because index 0 is the input layer and
        // the parameters start at 1. A zero step would divide by zero below.
        if (state.values == nullptr || record == nullptr || timeStep == 0 || index < 0
            || static_cast<size_t>(index) > state.parameters->size())
            return kBadCallbackArgument;
        // A check-out at time t reads the parameters at frame t / step.
        *record = RecordAt(state, index, static_cast<double>(time) / static_cast<double>(timeStep));
        // The record's address identifies the check-out, so ReleaseParam must be given the same
        // pointer.
        state.outstanding.insert(record);
        ++*state.paramCheckouts;
        return kHostErrNone;
    }

    HostError ReleaseParam(HostEffectRef effect, ParamRecord* record)
    {
        CallState& state = CallState::From(effect);
        const auto found = state.outstanding.find(record);
        if (found == state.outstanding.end())
            return kBadCallbackArgument; // nothing checked out there
        state.outstanding.erase(found);
        ++*state.paramReleases;
        return kHostErrNone;
    }

    double Cosine(double x) { return std::cos(x); }
    double Sine(double x) { return std::sin(x); }
    double SquareRoot(double x) { return std::sqrt(x); }

    // As a real host's: unbounded. The caller bounds its buffer.
    int FormatPrint(char* buffer, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int written = std::vsprintf(buffer, format, args);
        va_end(args);
        return written;
    }

    template <typename Pixel> Pixel ColourAt(const Pixel8& colour);

    template <> Pixel8 ColourAt<Pixel8>(const Pixel8& colour) { return colour; }

    template <> Pixel16 ColourAt<Pixel16>(const Pixel8& c)
    {
        // Adding 127 before the division rounds to the nearest step: 1 becomes 32895 / 255 = 129,
        // and 255 becomes exactly 32768.
        auto wide = [](uint8_t v) { return static_cast<uint16_t>((v * 32768 + 127) / 255); };
        return Pixel16 { wide(c.alpha), wide(c.red), wide(c.green), wide(c.blue) };
    }

    template <> PixelFloat ColourAt<PixelFloat>(const Pixel8& c)
    {
        auto unit = [](uint8_t v) { return static_cast<float>(v / 255.0); };
        return PixelFloat { unit(c.alpha), unit(c.red), unit(c.green), unit(c.blue) };
    }

    // Does no bounds check of its own: rect must already be clipped to the world, and Pixel must
    // match its depth.
    template <typename Pixel> void FillRect(World& world, const Pixel8& colour, const HostRect& rect)
    {
        const Pixel value = ColourAt<Pixel>(colour);
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            // Rows are rowBytes apart, which may exceed width pixels, so the step is taken in
            // bytes. Widening y first keeps the product out of 32-bit overflow.
            Pixel* row = reinterpret_cast<Pixel*>(
                static_cast<uint8_t*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowBytes);
            std::fill(row + rect.left, row + rect.right, value);
        }
    }

    HostError Fill(HostEffectRef effect, const Pixel8* colour, const HostRect* rect, World* world)
    {
        CallState& state = CallState::From(effect);
        if (state.faults->failFill)
            return state.faults->code;
        if (world == nullptr || world->width < 0 || world->height < 0)
            return kBadCallbackArgument;
        const HostRect area = ClipToWorld(rect, *world);
        // Tested before the data pointer, so filling nothing succeeds even in a world without
        // pixels.
        if (IsEmpty(area))
            return kHostErrNone;
        if (world->data == nullptr)
            return kBadCallbackArgument;
        // Reached only when pixels will really be written; failed and empty fills are not reported
        // to the handoff.
        if (state.handoff != nullptr)
            state.handoff->Written(*world);
        const Pixel8 fillColour = colour != nullptr ? *colour : Pixel8 { 0, 0, 0, 0 };
        // The depth is known only at run time; the lambda's argument carries the matching pixel
        // struct as its Type.
        VisitDepth(DepthOfWorld(*world),
            [&](auto pixel) { FillRect<typename decltype(pixel)::Type>(*world, fillColour, area); });
        return kHostErrNone;
    }

    // Filled by position, so the order must follow HostUtilities. Cosine, Sine and SquareRoot
    // share one signature: swapping them would still compile.
    const HostUtilities kUtilities {
        CheckoutParam,
        ReleaseParam,
        RegisterParam,
        Cosine,
        Sine,
        SquareRoot,
        FormatPrint,
        Fill,
    };

} // namespace

// One constant table serves every caller; what differs between calls is found through the effect
// handle.
const HostUtilities& Utilities() { return kUtilities; }

} // namespace minihost
