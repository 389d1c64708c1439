/*
 * Describes a loaded effect module as one ordered JSON value and prints it either as that JSON or
 * as readable text. RunInfo loads the module, DescribeModule gathers its data through the smaller
 * Describe helpers, and WriteText works from the finished JSON alone, without touching the module.
 * The key names are therefore a contract between the two sides: a key renamed where it is written
 * must be renamed in WriteText as well. A request that names an input goes to RunInputInfo
 * instead, before a module is loaded.
 */
#include "InfoCommand.h"

#include "InputInfo.h"
#include "ModuleLoading.h"
#include "VersionReport.h"

#include <cstdio>
#include <string>

namespace ornavel::cli {

namespace {
    using Json = nlohmann::ordered_json;

    // The value carries 16 fraction bits, so 98304 gives 98304 / 65536 = 1.5. Converting to double
    // before the division is what keeps the fraction.
    double FromFixed(HostFixed value) { return double(value) / 65536.0; }

    // Callers cast signed fields to uint32_t first, which keeps the bit pattern: 1 prints as
    // 0x00000001 and -1 as 0xFFFFFFFF. The ten characters and the terminating zero fit in the
    // buffer.
    std::string Hex(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", value);
        return text;
    }

    // A code not listed here gives "other" instead of failing. DescribeParameter stores the number
    // beside the name, so such a parameter can still be identified in the JSON.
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
        default:
            return "other";
        }
    }

    // The type code decides which member of the value is read, and so which keys follow the four
    // common ones. An unlisted type gets only those four. WriteText tests for the optional keys by
    // name rather than by type, so a new type that reuses a key is printed without a change there.
    Json DescribeParameter(const minihost::ParameterDefinition& definition)
    {
        const ParamRecord& record = definition.record;
        const ParamValue& value = record.value;
        Json json { { "identifier", record.identifier }, { "name", definition.name },
            { "type", TypeName(record.typeCode) }, { "typeCode", record.typeCode } };
        switch (record.typeCode) {
        case kParamTypePoint:
            // A point has its own key because its default is a pair, in percent of the layer: a
            // stored 3276800 becomes 50. Under "default" WriteText would print it as a bare JSON
            // array.
            json["defaultPercent"] = { FromFixed(value.point.xDefault), FromFixed(value.point.yDefault) };
            json["restrictToBounds"] = value.point.restrictBounds != 0;
            break;
        case kParamTypeFixedSlider:
            json["default"] = FromFixed(value.fixedSlider.defaultValue);
            // The limits a value may take and the span of the slider are separate pairs; the text
            // output shows only the first, the JSON both.
            json["validRange"]
                = { FromFixed(value.fixedSlider.validMin), FromFixed(value.fixedSlider.validMax) };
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

    Json DescribePropertyList(const minihost::PropertyList& list)
    {
        // Starting from an explicit array makes a list without properties come out as [] rather
        // than null.
        Json properties = Json::array();
        // Only the size of a property's data is reported, not its bytes.
        for (const minihost::Property& property : list.properties)
            properties.push_back({ { "vendor", minihost::FourCharText(property.vendor) },
                { "key", minihost::FourCharText(property.key) }, { "identifier", property.identifier },
                { "length", property.data.size() } });
        // Braces that hold pairs beginning with a string become JSON objects, while two plain
        // numbers, as in "listFormat", become an array. Keys come out in the order written here,
        // because the JSON type is the ordered one.
        return Json { { "headerWord", list.headerWord }, { "listVersion", list.listVersion },
            { "properties", properties }, { "kind", minihost::FourCharText(list.kind) },
            { "name", list.name }, { "category", list.category }, { "entryPoint", list.entryPoint },
            { "listFormat", { list.listFormatMajor, list.listFormatMinor } },
            { "interfaceVersion", { list.interfaceVersion, list.interfaceSubVersion } },
            { "version", Hex(uint32_t(list.version)) }, { "infoFlags", list.infoFlags },
            { "flags", Hex(uint32_t(list.flags)) }, { "flags2", Hex(uint32_t(list.flags2)) },
            { "matchName", list.matchName }, { "supportUrl", list.supportUrl } };
    }

    // The about text shows carriage returns as line breaks.
    std::string Lines(std::string text)
    {
        // The text was passed by value, so only this copy changes; the JSON output still has the
        // original carriage returns.
        for (char& c : text)
            if (c == '\r')
                c = '\n';
        return text;
    }

    // The JSON is const here, so operator[] cannot add a missing key and must only be used on keys
    // that exist. That is why the optional parameter keys are checked with contains first. Strings
    // go through get<std::string>() because streaming a JSON string directly would print it with
    // quotes and escapes.
    void WriteText(const Json& info, std::ostream& out)
    {
        const Json& reg = info["registration"];
        const Json& setup = info["globalSetup"];
        out << "Module      " << info["module"].get<std::string>() << "\n"
            << "Effect      " << reg["name"].get<std::string>() << " (match name \""
            << reg["matchName"].get<std::string>() << "\", category " << reg["category"].get<std::string>()
            << ")\n"
            << "Entry point " << reg["entryPoint"].get<std::string>() << ", kind "
            << reg["kind"].get<std::string>() << ", interface " << reg["interfaceVersion"] << "."
            << reg["interfaceSubVersion"] << "\n"
            << "Support     " << reg["supportUrl"].get<std::string>() << "\n"
            << "Version     " << setup["version"].get<std::string>() << " ("
            << setup["versionText"].get<std::string>() << ")\n"
            << "Flags       " << setup["flags"].get<std::string>() << " "
            << setup["flags2"].get<std::string>() << "\n"
            << "Property list: " << info["propertyList"]["properties"].size() << " properties:";
        for (const Json& property : info["propertyList"]["properties"])
            out << " " << property["key"].get<std::string>();
        out << "\nParameters (" << info["paramCount"] << " with the input layer):\n";
        for (const Json& parameter : info["parameters"]) {
            out << "  " << parameter["identifier"] << " " << parameter["type"].get<std::string>() << " \""
                << parameter["name"].get<std::string>() << "\"";
            if (parameter.contains("label"))
                out << " label \"" << parameter["label"].get<std::string>() << "\"";
            // Streamed as JSON, so one line serves the different types: a slider prints a number
            // such as 1.5, a check box true or false, a popup its number rather than the text of
            // the choice.
            if (parameter.contains("default"))
                out << ", default " << parameter["default"];
            if (parameter.contains("defaultPercent"))
                out << ", default " << parameter["defaultPercent"][0] << " %, "
                    << parameter["defaultPercent"][1] << " % of the layer";
            if (parameter.contains("validRange"))
                out << ", valid " << parameter["validRange"][0] << " to " << parameter["validRange"][1];
            if (parameter.contains("choices")) {
                out << ", choices";
                for (const Json& choice : parameter["choices"])
                    out << " \"" << choice.get<std::string>() << "\"";
            }
            out << "\n";
        }
        out << "About:\n" << Lines(info["about"].get<std::string>()) << "\n";
    }
} // namespace

Json DescribeModule(const minihost::Module& module)
{
    const minihost::Registration& reg = module.registration();
    // As with the property list, a module without parameters gives [] and not null.
    Json parameters = Json::array();
    for (const minihost::ParameterDefinition& definition : module.parameters())
        parameters.push_back(DescribeParameter(definition));
    const minihost::GlobalSetupResult& setup = module.globalSetup();
    // "paramCount" is what the module reports and counts the input layer, so it need not equal the
    // length of "parameters".
    return Json { { "module", module.path().string() },
        { "registration",
            { { "name", reg.name }, { "matchName", reg.matchName }, { "category", reg.category },
                { "entryPoint", reg.entryPoint }, { "kind", minihost::FourCharText(uint32_t(reg.kind)) },
                { "interfaceVersion", reg.interfaceVersion },
                { "interfaceSubVersion", reg.interfaceSubVersion }, { "reserved", reg.reserved },
                { "supportUrl", reg.supportUrl } } },
        { "propertyList", DescribePropertyList(module.propertyList()) },
        { "globalSetup",
            { { "version", Hex(uint32_t(setup.version)) },
                { "versionText", ModuleVersionText(setup.version) }, { "flags", Hex(uint32_t(setup.flags)) },
                { "flags2", Hex(uint32_t(setup.flags2)) } } },
        { "paramCount", module.paramCount() }, { "parameters", parameters },
        { "about", module.aboutText() } };
}

void RunInfo(const InfoOptions& options, std::ostream& out)
{
    // An input path wins over the plugin path, which is then ignored.
    if (!options.inputPath.empty()) {
        RunInputInfo(options.inputPath, options.json, out);
        return;
    }
    // An empty plugin path selects the default module. A failed load throws here, before anything
    // has been written to out.
    const minihost::Module module = LoadModule(options.pluginPath);
    const Json info = DescribeModule(module);
    // The replace handler matters because the module's strings may hold bytes that are not valid
    // UTF-8: dump would throw on them by default, and here it puts the replacement character in
    // their place.
    if (options.json)
        out << info.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    else
        WriteText(info, out);
}

} // namespace ornavel::cli
