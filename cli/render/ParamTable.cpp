/*
 * Turns the definitions a loaded module registered into text for --help and JSON for the preview
 * page. The table in ParamTable.h supplies the wording and the module supplies names, defaults and
 * ranges; the two meet through row.index. HelpOf builds its text from the small helpers above it,
 * while DescribeParams takes the JSON of DescribeDefinition and adds what the table knows. No
 * result is kept between calls, so each one reads the module it is given.
 */
#include "ParamTable.h"

#include "TextHelpers.h"

#include <nlohmann/json.hpp>

namespace ornavel::cli {

namespace {
    using Json = nlohmann::ordered_json;

    // The module keeps these values as 16.16 fixed point, with 65536 standing for 1, so 98304
    // reads as 1.5.
    double FromFixed(HostFixed value) { return double(value) / 65536.0; }

    // Which member of the value to read depends on record.typeCode, so callers look at the type,
    // or rely on the row's form, before they pick one.
    const ParamValue& Definition(const minihost::Module& module, const ParamRow& row)
    {
        return module.parameter(row.index).record.value;
    }

    // A name as --help shows it in a list: quoted when it has a blank.
    std::string Listed(const std::string& name)
    {
        return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
    }

    // ---- --help -----------------------------------------------------------

    // The module's default of the parameter, as the option would take it.
    std::string DefaultText(const minihost::Module& module, const ParamRow& row)
    {
        const ParamValue& value = Definition(module, row);
        switch (module.parameter(row.index).record.typeCode) {
        case kParamTypePoint: {
            // Point defaults are percentages of the input's size, while the option itself takes
            // pixels; hence the % signs below, and the words for 50, 50.
            const double x = FromFixed(value.point.xDefault);
            const double y = FromFixed(value.point.yDefault);
            if (x == 50.0 && y == 50.0)
                return "middle of the input";
            return ShowNumber(x) + " %, " + ShowNumber(y) + " % of the input";
        }
        case kParamTypeFixedSlider:
            return ShowNumber(FromFixed(value.fixedSlider.defaultValue));
        case kParamTypePopup:
            return StyleName(module, row, value.popup.defaultValue);
        case kParamTypeAngle:
            return ShowNumber(FromFixed(value.angle.defaultValue));
        case kParamTypeCheckbox:
            return value.checkbox.defaultValue != 0 ? "on" : "off";
        default:
            return {};
        }
    }

    // The range the module accepts, when it states one: " (1 to 1000)".
    std::string RangeText(const minihost::Module& module, const ParamRow& row)
    {
        if (module.parameter(row.index).record.typeCode != kParamTypeFixedSlider)
            return {};
        const FixedSliderDef& slider = Definition(module, row).fixedSlider;
        return " (" + ShowNumber(FromFixed(slider.validMin)) + " to " + ShowNumber(FromFixed(slider.validMax))
            + ")";
    }

    // "P or keyframes "F:P F:P ..."" for the value name "P|KEYS".
    std::string TrackText(const ParamRow& row)
    {
        // Without a '|' find gives npos and substr keeps the whole name. "DEG|KEYS" is cut to DEG
        // and gives: DEG or keyframes "F:DEG F:DEG ...".
        const std::string value = std::string(row.valueName).substr(0, std::string(row.valueName).find('|'));
        return value + " or keyframes \"F:" + value + " F:" + value + " ...\"";
    }

    const char* FormName(ParamForm form)
    {
        switch (form) {
        case ParamForm::Point:
            return "point";
        case ParamForm::Number:
            return "number";
        case ParamForm::Style:
            return "style";
        case ParamForm::Switch:
            return "switch";
        }
        // Reached only by a value that is none of the enumerators. Having no default case lets a
        // compiler warn when a new form is not handled.
        return "";
    }

    const char* TypeName(int32_t typeCode)
    {
        switch (typeCode) {
        case kParamTypeFixedSlider:
            return "fixed slider";
        case kParamTypeAngle:
            return "angle";
        case kParamTypeCheckbox:
            return "check box";
        case kParamTypePoint:
            return "point";
        case kParamTypePopup:
            return "popup";
        // DescribeDefinition writes the raw typeCode next to this, so kinds that share "other" can
        // still be told apart.
        default:
            return "other";
        }
    }
} // namespace

// The reference points at the vector in the module's definition, so it must not be used after the
// module is gone.
const std::vector<std::string>& StyleNames(const minihost::Module& module, const ParamRow& row)
{
    return module.parameter(row.index).choices;
}

std::string StyleName(const minihost::Module& module, const ParamRow& row, int32_t style)
{
    const std::vector<std::string>& choices = StyleNames(module, row);
    // Styles count from 1 and the vector from 0: with 3 choices, style 3 is choices[2], while 0
    // and 4 give an empty name.
    if (style < 1 || style > static_cast<int32_t>(choices.size()))
        return {};
    return choices[static_cast<size_t>(style - 1)];
}

bool SwitchDefault(const minihost::Module& module, const ParamRow& row)
{
    // Reads the check box member without looking at the type, so the row has to be one of form
    // Switch.
    return module.parameter(row.index).record.value.checkbox.defaultValue != 0;
}

std::string ParamName(const minihost::Module& module, const ParamRow& row)
{
    const minihost::ParameterDefinition& definition = module.parameter(row.index);
    return definition.name.empty() ? definition.label : definition.name;
}

ParamHelp HelpOf(const ParamRow& row, const minihost::Module* module)
{
    ParamHelp help;
    help.valueName = row.valueName;
    // Without a module only the table's own words are left: rows are called by their settings
    // member instead of the module's name, and the styles are not listed.
    if (module == nullptr) {
        const std::string unknown = " (the module cannot be loaded, so its range and default are not shown)";
        help.fallback = "the module's";
        switch (row.form) {
        case ParamForm::Style:
            help.text = std::string("The module's ") + row.meaning + ": its name or number" + unknown;
            break;
        case ParamForm::Switch:
            help.text = std::string("Turn ") + row.member + " on: " + row.meaning + unknown;
            help.offText = std::string("Turn ") + row.member + " off (over --settings)";
            break;
        default:
            help.text = std::string(row.member) + " " + row.meaning + ": " + TrackText(row) + unknown;
            break;
        }
        return help;
    }
    std::string name = ParamName(*module, row);
    name.insert(name.begin(), '"');
    name.push_back('"');
    help.fallback = DefaultText(*module, row);
    switch (row.form) {
    case ParamForm::Point:
        help.text = name + " " + row.meaning + ": " + TrackText(row);
        break;
    case ParamForm::Number: {
        help.text = name + " " + row.meaning + RangeText(*module, row) + ": " + TrackText(row);
        break;
    }
    case ParamForm::Style: {
        const std::vector<std::string>& choices = StyleNames(*module, row);
        std::string names;
        // Each name brings its own comma, which leads into the "or" below: choices Off and Fish
        // Head give: Style: Off, "Fish Head", or 1 to 2. The value name NAME becomes NAME|1..2.
        for (const std::string& choice : choices)
            names += Listed(choice) + ", ";
        const std::string count = std::to_string(choices.size());
        help.valueName += "|1.." + count;
        help.text = "Style: " + names + "or 1 to " + count;
        break;
    }
    case ParamForm::Switch:
        help.text = "Turn " + name + " on: " + row.meaning;
        help.offText = "Turn " + name + " off (over --settings)";
        break;
    }
    return help;
}

Json DescribeDefinition(const minihost::ParameterDefinition& definition)
{
    const ParamRecord& record = definition.record;
    const ParamValue& value = record.value;
    Json json { { "identifier", record.identifier }, { "name", definition.name },
        { "type", TypeName(record.typeCode) }, { "typeCode", record.typeCode } };
    switch (record.typeCode) {
    case kParamTypePoint:
        // Two numbers in braces become a JSON array [x, y], since nlohmann makes an object only of
        // pairs that start with a string.
        json["defaultPercent"] = { FromFixed(value.point.xDefault), FromFixed(value.point.yDefault) };
        json["restrictToBounds"] = value.point.restrictBounds != 0;
        break;
    case kParamTypeFixedSlider:
        json["default"] = FromFixed(value.fixedSlider.defaultValue);
        json["validRange"] = { FromFixed(value.fixedSlider.validMin), FromFixed(value.fixedSlider.validMax) };
        json["sliderRange"]
            = { FromFixed(value.fixedSlider.sliderMin), FromFixed(value.fixedSlider.sliderMax) };
        json["precision"] = value.fixedSlider.precision;
        break;
    case kParamTypePopup:
        json["default"] = value.popup.defaultValue;
        json["choices"] = definition.choices;
        break;
    case kParamTypeAngle:
        json["default"] = FromFixed(value.angle.defaultValue);
        break;
    case kParamTypeCheckbox:
        json["default"] = value.checkbox.defaultValue != 0;
        json["label"] = definition.label;
        break;
    default:
        break;
    }
    return json;
}

Json DescribeParams(const minihost::Module& module)
{
    // ordered_json keeps members in the order they are added, so the page gets the parameters in
    // table order.
    Json params = Json::object();
    for (const ParamRow& row : kParamRows) {
        Json description = DescribeDefinition(module.parameter(row.index));
        // Replaces the bare definition name, which may be empty for a check box, by the one that
        // falls back to its label.
        description["name"] = ParamName(module, row);
        description["option"] = row.option;
        description["form"] = FormName(row.form);
        // Styles and switches hold one value for the whole render, so only the other two forms can
        // take keyframes.
        description["animated"] = row.form == ParamForm::Point || row.form == ParamForm::Number;
        params[row.member] = std::move(description);
    }
    return params;
}

} // namespace ornavel::cli
