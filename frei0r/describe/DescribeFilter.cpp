// ornavel_frei0r_describe: what the build writes about the frei0r filter from
// the filter and the module themselves, so that no file restates a name, a
// default, a range or a style name by hand.
//
//   ornavel_frei0r_describe defaults MODULE OUT.h
//       the module's defaults as frei0r values, for an instance that has no
//       module to ask (the filter is compiled with them)
//   ornavel_frei0r_describe kdenlive FILTER MODULE OUT.xml
//       Kdenlive's effect description of the built filter
//   ornavel_frei0r_describe shotcut FILTER MODULE OUT.js
//       the defaults and ranges Shotcut's filter panel reads
//
// The filter is asked as a host asks it (dlopen, f0r_get_plugin_info,
// f0r_get_param_info, an instance's f0r_get_param_value); the module, loaded
// through the stand-in host, gives what frei0r cannot say: the size's valid
// range and precision and the style names. How each editor shows a parameter
// (its label, its unit, which parameters it shows) is the one thing written
// here, in the tables below.
#include "frei0r/FilterParams.h"
#include "frei0r/Frei0rApi.h"
#include "minihost/MiniHost.h"
#include "params/ParamIndex.h"

#include <dlfcn.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ornavel;
using namespace ornavel::frei0r;

namespace {

// The shortest text that reads back as the same double.
std::string Number(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string Xml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string JsString(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// What the built filter says of itself, as a host reads it.
struct FilterFacts {
    std::string name;
    std::string author;
    std::string explanation;
    std::map<std::string, double> defaults; // by parameter name; numbers only
    std::vector<std::string> names; // in index order
};

template <typename Function> Function Resolve(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (symbol == nullptr)
        throw std::runtime_error(std::string("the filter exports no ") + name);
    return reinterpret_cast<Function>(symbol);
}

FilterFacts AskFilter(const std::string& path)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error(std::string("cannot load the filter: ") + dlerror());
    const auto init = Resolve<decltype(&f0r_init)>(library, "f0r_init");
    const auto pluginInfo = Resolve<decltype(&f0r_get_plugin_info)>(library, "f0r_get_plugin_info");
    const auto paramInfo = Resolve<decltype(&f0r_get_param_info)>(library, "f0r_get_param_info");
    const auto construct = Resolve<decltype(&f0r_construct)>(library, "f0r_construct");
    const auto destruct = Resolve<decltype(&f0r_destruct)>(library, "f0r_destruct");
    const auto getParam = Resolve<decltype(&f0r_get_param_value)>(library, "f0r_get_param_value");
    if (init() != 1)
        throw std::runtime_error("the filter's f0r_init failed");
    f0r_plugin_info_t plugin {};
    pluginInfo(&plugin);
    FilterFacts facts { plugin.name, plugin.author, plugin.explanation, {}, {} };
    f0r_instance_t instance = construct(64, 64);
    if (instance == nullptr)
        throw std::runtime_error("the filter gave no instance");
    for (int i = 0; i < plugin.num_params; ++i) {
        f0r_param_info_t param {};
        paramInfo(&param, i);
        facts.names.push_back(param.name);
        if (param.type == F0R_PARAM_DOUBLE || param.type == F0R_PARAM_BOOL) {
            double value = 0.0;
            getParam(instance, &value, i);
            facts.defaults[param.name] = value;
        }
    }
    destruct(instance);
    // The library stays loaded: its texts are what `facts` was copied from,
    // and a process this short needs no unloading.
    return facts;
}

// What the module says that frei0r cannot.
struct ModuleFacts {
    double sizeMin;
    double sizeMax;
    int sizeDecimals;
    std::vector<std::string> styles;
    std::vector<double> styleValues; // the frei0r value of each style
};

ModuleFacts AskModule(const minihost::Module& module)
{
    const FixedSliderDef& slider = module.parameter(kParamSize).record.value.fixedSlider;
    ModuleFacts facts { slider.validMin / 65536.0, slider.validMax / 65536.0, slider.precision,
        module.parameter(kParamMirroring).choices, {} };
    const size_t count = facts.styles.size();
    if (count < 2)
        throw std::runtime_error("the module lists fewer than two styles");
    for (size_t i = 0; i < count; ++i) {
        const double value = static_cast<double>(i) / static_cast<double>(count - 1);
        if (MirroringChoice(value) != static_cast<int32_t>(i + 1))
            throw std::runtime_error(
                "the filter's style steps do not match the module's " + std::to_string(count) + " styles");
        facts.styleValues.push_back(value);
    }
    return facts;
}

double Default(const FilterFacts& filter, const char* name)
{
    const auto found = filter.defaults.find(name);
    if (found == filter.defaults.end())
        throw std::runtime_error(std::string("the filter has no number parameter ") + name);
    return found->second;
}

std::string FallbackDefaults(const minihost::Module& module)
{
    const FilterSettings d = DefaultFilterSettings(module);
    std::ostringstream out;
    out << "// Written by the build (ornavel_frei0r_describe defaults) from the effect module's own\n"
           "// defaults; an instance without its module starts at these.\n"
           "#pragma once\n\n#include \"frei0r/FilterParams.h\"\n\nnamespace ornavel::frei0r {\n\n"
           "inline constexpr FilterSettings kFallbackFilterDefaults { ";
    const double values[] = { d.centerX, d.centerY, d.size, d.mirroring, d.rotation, d.floatingCenter,
        d.threads, d.centerXNumber, d.centerYNumber, d.sizePercent };
    for (size_t i = 0; i < std::size(values); ++i)
        out << (i ? ", " : "") << Number(values[i]);
    out << " };\n\n} // namespace ornavel::frei0r\n";
    return out.str();
}

// How Kdenlive shows a number: its value there is the frei0r value times
// `factor`, kept within min..max.
struct KdenliveNumber {
    const char* name;
    const char* label;
    const char* comment;
    double factor;
    double min;
    double max;
    const char* suffix;
    int decimals;
};

std::string KdenliveDescription(const FilterFacts& filter, const ModuleFacts& module)
{
    // The labels and comments are Kdenlive's; the numbers are the filter's
    // and the module's. Size is Linear Size, which Kdenlive
    // interpolates in per cent as the renderer does; the logarithmic Size
    // and the position Center stay for ffmpeg and stored projects.
    const KdenliveNumber center[] = {
        { "Center X Fraction", "Center X",
            "Where the pattern is taken from, across: 0 % is the left edge, 50 % the middle, 100 % the right "
            "edge.",
            100.0, 0.0, 100.0, "%", 1 },
        { "Center Y Fraction", "Center Y",
            "Where the pattern is taken from, down: 0 % is the top edge, 50 % the middle, 100 % the bottom "
            "edge.",
            100.0, 0.0, 100.0, "%", 1 },
    };
    const KdenliveNumber size { "Linear Size", "Size",
        "The edge of one square cell, in per cent of the frame's width.", LinearSizePercent(1.0),
        module.sizeMin, module.sizeMax, "%", module.sizeDecimals };
    const KdenliveNumber rotation { "Rotation", "Rotation",
        "The angle of the pattern in degrees; keys beyond 360 spin it several turns.", RotationDegrees(1.0),
        -kMaxRotationDegrees, kMaxRotationDegrees, "°", 1 };

    std::ostringstream out;
    const auto number = [&](const KdenliveNumber& n) {
        out << "    <parameter type=\"animated\" name=\"" << Xml(n.name) << "\" default=\""
            << Number(Default(filter, n.name)) << "\" min=\"" << Number(n.min) << "\" max=\"" << Number(n.max)
            << "\" factor=\"" << Number(n.factor) << "\" suffix=\"" << n.suffix << "\" decimals=\""
            << n.decimals << "\">\n        <name>" << Xml(n.label) << "</name>\n        <comment>"
            << Xml(n.comment) << "</comment>\n    </parameter>\n";
    };
    const std::string tag = "frei0r." + filter.name;
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n"
        << "<!-- Written by the build (ornavel_frei0r_describe kdenlive) from the built filter and its "
           "module. -->\n"
        << "<effect LC_NUMERIC=\"C\" tag=\"" << tag << "\" id=\"" << tag << "\">\n"
        << "    <name context=\"VQ Ornavel Effect Name\">VQ Ornavel Kaleidoscope</name>\n"
        << "    <description>" << Xml(filter.explanation) << "</description>\n"
        << "    <author>" << Xml(filter.author) << "</author>\n";
    for (const KdenliveNumber& n : center)
        number(n);
    number(size);
    out << "    <parameter type=\"list\" name=\"Mirroring\" default=\""
        << Number(Default(filter, "Mirroring")) << "\" paramlist=\"";
    for (size_t i = 0; i < module.styleValues.size(); ++i)
        out << (i ? ";" : "") << Number(module.styleValues[i]);
    out << "\">\n        <paramlistdisplay>";
    for (size_t i = 0; i < module.styles.size(); ++i)
        out << (i ? "," : "") << Xml(module.styles[i]);
    out << "</paramlistdisplay>\n        <name>Mirroring</name>\n"
        << "        <comment>How each cell is folded: one of the effect's mirroring styles.</comment>\n"
        << "    </parameter>\n";
    number(rotation);
    out << "    <parameter type=\"bool\" name=\"Floating Center\" default=\""
        << Number(Default(filter, "Floating Center")) << "\">\n        <name>Floating Center</name>\n"
        << "        <comment>On: a cell is centred on the centre, so the grid follows it. Off: the grid "
           "stays "
           "centred on the frame.</comment>\n    </parameter>\n</effect>\n";
    return out.str();
}

std::string ShotcutParameters(const FilterFacts& filter, const ModuleFacts& module)
{
    std::ostringstream out;
    out << "// Written by the build (ornavel_frei0r_describe shotcut) from the built filter and its module:\n"
           "// the filter's defaults as frei0r values, and the ranges its panel offers.\n.pragma library\n\n";
    const std::pair<const char*, const char*> defaults[]
        = { { "centerXDefault", "Center X Fraction" }, { "centerYDefault", "Center Y Fraction" },
              { "sizePercentDefault", "Linear Size" }, { "mirroringDefault", "Mirroring" },
              { "rotationDefault", "Rotation" }, { "floatingCenterDefault", "Floating Center" } };
    for (const auto& [variable, name] : defaults)
        out << "var " << variable << " = " << Number(Default(filter, name)) << ";\n";
    out << "var sizePercentFactor = " << Number(LinearSizePercent(1.0)) << ";\n"
        << "var sizeMinimum = " << Number(module.sizeMin) << ";\n"
        << "var sizeMaximum = " << Number(module.sizeMax) << ";\n"
        << "var sizeDecimals = " << module.sizeDecimals << ";\n"
        << "var rotationFactor = " << Number(RotationDegrees(1.0)) << ";\n"
        << "var rotationMaximum = " << Number(kMaxRotationDegrees) << ";\n"
        << "var styleNames = [";
    for (size_t i = 0; i < module.styles.size(); ++i)
        out << (i ? ", " : "") << JsString(module.styles[i]);
    out << "];\nvar styleValues = [";
    for (size_t i = 0; i < module.styleValues.size(); ++i)
        out << (i ? ", " : "") << Number(module.styleValues[i]);
    out << "];\n";
    return out.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

int Run(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "defaults" && argc == 4) {
        const minihost::Module module = minihost::Module::Load(argv[2]);
        Write(argv[3], FallbackDefaults(module));
        return 0;
    }
    if ((mode == "kdenlive" || mode == "shotcut") && argc == 5) {
        const FilterFacts filter = AskFilter(argv[2]);
        const minihost::Module module = minihost::Module::Load(argv[3]);
        const ModuleFacts facts = AskModule(module);
        Write(argv[4],
            mode == "kdenlive" ? KdenliveDescription(filter, facts) : ShotcutParameters(filter, facts));
        return 0;
    }
    std::fprintf(stderr,
        "usage: ornavel_frei0r_describe defaults MODULE OUT\n"
        "       ornavel_frei0r_describe kdenlive|shotcut FILTER MODULE OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ornavel_frei0r_describe: %s\n", error.what());
        return 1;
    }
}
