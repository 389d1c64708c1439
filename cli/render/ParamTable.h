// The renderer's one description of the effect's parameters, keyed by the
// module's parameter index: each parameter's command-line option, its member
// in the settings file and the form its value is written and read in. What a
// value may be (its default, its range, the style names) belongs to the
// loaded module and is read from the definitions it registered
// (minihost::Module::parameter); nothing here restates it. The help of the
// options, the settings file, the preview's copied command and the preview
// page's controls all come from this table and the module.
//
// Adding a parameter: its index and definition in the module
// (params/ParamIndex.h, DefineParameters) and its use there; its value in the
// stand-in host (minihost::EffectParams, the kind Module.cpp expects at its
// index, its default and check in ValidateParams.cpp, its check-out in
// ParamValues.cpp); and a row here.
#pragma once

#include "minihost/MiniHost.h"
#include "params/ParamIndex.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace ornavel::cli {

// How a parameter's value is written on the command line and in the
// settings file.
enum class ParamForm {
    Point, // X,Y or keyframes "F:X,Y ..."; {"x": X, "y": Y} or [{"frame", "x", "y"}, ...]
    Number, // V or keyframes "F:V ..."; V or [{"frame", "value"}, ...]
    Style, // a popup's choice: its name or its number; one value for the whole render
    Switch, // on or off: a flag and the flag that undoes it; true or false
};

struct ParamRow {
    ParamIndex index;
    ParamForm form;
    const char* option; // the command-line option
    const char* offOption; // a switch's option that turns it off; nullptr for the others
    const char* member; // the settings file's member
    const char* valueName; // what the option's value looks like, as --help names it
    const char* meaning; // what the value means, for --help ("\"Size\" in per cent of ...")
    // Where options keep the value: a point track for Point, a track else.
    std::optional<minihost::AnimatedPoint> minihost::EffectParams::*pointTrack;
    std::optional<minihost::Animated> minihost::EffectParams::*track;
};

inline constexpr ParamRow kParamRows[] = {
    { kParamCenter, ParamForm::Point, "--center", nullptr, "center", "X,Y|KEYS",
        "in full-resolution input pixels", &minihost::EffectParams::center, nullptr },
    { kParamSize, ParamForm::Number, "--size", nullptr, "size", "P|KEYS", "in per cent of the layer width",
        nullptr, &minihost::EffectParams::size },
    { kParamMirroring, ParamForm::Style, "--mirroring", nullptr, "mirroring", "NAME", "style", nullptr,
        &minihost::EffectParams::mirroring },
    { kParamRotation, ParamForm::Number, "--rotation", nullptr, "rotation", "DEG|KEYS", "in degrees", nullptr,
        &minihost::EffectParams::rotation },
    { kParamFloatingCenter, ParamForm::Switch, "--floating", "--no-floating", "floating", "",
        "the cell grid follows the centre", nullptr, &minihost::EffectParams::floating },
};

static_assert(
    std::size(kParamRows) == size_t(kDefinedParamCount), "one row for every parameter the module defines");
constexpr bool RowsInIndexOrder()
{
    for (size_t i = 0; i < std::size(kParamRows); ++i)
        if (kParamRows[i].index != ParamIndex(kParamCenter + int32_t(i))
            || (kParamRows[i].form == ParamForm::Point) != (kParamRows[i].pointTrack != nullptr)
            || (kParamRows[i].form == ParamForm::Point) == (kParamRows[i].track != nullptr)
            || (kParamRows[i].form == ParamForm::Switch) != (kParamRows[i].offOption != nullptr))
            return false;
    return true;
}
static_assert(RowsInIndexOrder(), "rows in the module's index order, each with the track of its form");

// The name the module shows for the parameter (a check box's label when it
// has no name of its own).
std::string ParamName(const minihost::Module& module, const ParamRow& row);

// What --help says of a parameter's option: the name of its value, its text
// and its default, with the range, default and style names of the module
// (nullptr when it cannot be loaded: the text says so and states none).
struct ParamHelp {
    std::string valueName;
    std::string text;
    std::string fallback;
    std::string offText; // a switch's off option
};
ParamHelp HelpOf(const ParamRow& row, const minihost::Module* module);

// A style parameter's choices as the module lists them, style n at [n - 1],
// and the name of one (empty for a number it has no style for).
const std::vector<std::string>& StyleNames(const minihost::Module& module, const ParamRow& row);
std::string StyleName(const minihost::Module& module, const ParamRow& row, int32_t style);

// Whether a switch is on by the module's default.
bool SwitchDefault(const minihost::Module& module, const ParamRow& row);

// What the module registered for a parameter, as `ornavel info --json` and
// the preview page read it: name, kind, default, ranges, choices.
nlohmann::ordered_json DescribeDefinition(const minihost::ParameterDefinition& definition);

// Every parameter for the preview page: keyed by its settings member, the
// module's description with the table's option and form.
nlohmann::ordered_json DescribeParams(const minihost::Module& module);

} // namespace ornavel::cli
