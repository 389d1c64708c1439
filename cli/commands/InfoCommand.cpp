/*
 * Describes an input or the effect module as JSON and shows it as JSON or as text. RunInfo chooses
 * the subject: with an input path it goes through RunInputInfo to DescribeInput, otherwise it
 * loads the module for DescribeModule. Show then dumps the description or hands it to a text
 * writer. The text writers work from that JSON alone, so a key changed in a description must be
 * changed in its writer too.
 */
#include "InfoCommand.h"

#include "ModuleLoading.h"
#include "OutputColour.h"
#include "ParamTable.h"
#include "RenderInput.h"
#include "StreamTags.h"
#include "TextHelpers.h"
#include "VideoCodecs.h"

#include <cstdio>
#include <string>

namespace ornavel::cli {

namespace {
    using Json = nlohmann::ordered_json;

    std::string Hex(uint32_t value)
    {
        // Eight digits are always written, so 1 becomes "0x00000001"; with the end mark that takes
        // 11 of the 16 characters. Signed values are cast by the callers, which turns -1 into
        // 0xFFFFFFFF.
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", value);
        return text;
    }

    Json DescribePropertyList(const minihost::PropertyList& list)
    {
        // Made an array at once, so that an empty list is shown as [] and not as null.
        Json properties = Json::array();
        // Only the length of a property's data is given, not the bytes themselves.
        for (const minihost::Property& property : list.properties)
            properties.push_back({ { "vendor", minihost::FourCharText(property.vendor) },
                { "key", minihost::FourCharText(property.key) }, { "identifier", property.identifier },
                { "length", property.data.size() } });
        // ordered_json keeps the order of insertion, so the order here is the order printed. A
        // pair of numbers in braces, as for listFormat, becomes an array of two.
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
        for (char& c : text)
            if (c == '\r')
                c = '\n';
        return text;
    }

    void WriteModuleText(const Json& info, std::ostream& out)
    {
        // On a const Json, operator[] must not be given a key that is absent. These keys are read
        // without a test because DescribeModule writes them every time; optional ones need
        // contains first.
        const Json& reg = info["registration"];
        const Json& setup = info["globalSetup"];
        // Strings are taken out with get, because a Json string streamed directly would appear in
        // its JSON quotes. Numbers are streamed as they are.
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
        // This count is the module's own paramCount, not the length of the list printed below it.
        out << "\nParameters (" << info["paramCount"] << " with the input layer):\n";
        for (const Json& parameter : info["parameters"]) {
            out << "  " << parameter["identifier"] << " " << parameter["type"].get<std::string>() << " \""
                << parameter["name"].get<std::string>() << "\"";
            // From here on each key is optional and adds its words to the line only when the
            // parameter's description has it.
            if (parameter.contains("label"))
                out << " label \"" << parameter["label"].get<std::string>() << "\"";
            if (parameter.contains("default"))
                out << ", default " << parameter["default"];
            // This default is a pair of percentages, so both elements are printed, each with its
            // sign.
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

    const char* Kind(const SourceInfo& info)
    {
        // The still flag is tested first, and only a still can be a test pattern: it is one when
        // it has no path. The sequence flag decides between the other two kinds.
        if (info.still)
            return info.path.empty() ? "test pattern" : "image";
        return info.sequence ? "sequence" : "movie";
    }

    // What an untagged input was read as, in words.
    std::string AssumedAs(const ColourTags& colour)
    {
        // Tags that were not assumed need no remark; DescribeInput tests the same flag before it
        // adds the key.
        if (!colour.assumed)
            return "";
        // RGB is singled out before the HD and SD wording, which applies to the remaining
        // matrices: bt709 is called HD and any other value SD.
        if (colour.matrix == "gbr")
            return "untagged RGB, read as full range";
        return colour.matrix == "bt709" ? "untagged HD, read as BT.709" : "untagged SD, read as BT.601";
    }

    // The HDR10 metadata as numbers: chromaticities as CIE x and y,
    // luminance in cd/m2.
    Json HdrJson(const HdrMetadata& hdr)
    {
        // Each half is added only when present, so a reader must test for both keys, as HdrText
        // does.
        Json json = Json::object();
        if (const std::optional<MasteringDisplay>& display = hdr.mastering) {
            // Coordinates are stored in steps of 1/50000: 34000 and 16000 become 0.68 and 0.32.
            const auto point = [](const Chromaticity& at) {
                return Json::array({ at.x / 50000.0, at.y / 50000.0 });
            };
            // Luminance is stored in steps of 1/10000 cd/m2, so 50 becomes 0.005 and 10000000
            // becomes 1000. The light levels further down are passed on without scaling.
            json["masteringDisplay"] = { { "red", point(display->red) }, { "green", point(display->green) },
                { "blue", point(display->blue) }, { "white", point(display->white) },
                { "minLuminance", display->minLuminance / 10000.0 },
                { "maxLuminance", display->maxLuminance / 10000.0 } };
        }
        if (const std::optional<ContentLight>& light = hdr.light)
            json["contentLight"] = { { "maxCll", light->maxCll }, { "maxFall", light->maxFall } };
        return json;
    }

    // "mastering display R(0.68,0.32) ... WP(0.3127,0.329), 0.005 to 1000
    // cd/m2; MaxCLL 1000, MaxFALL 400 cd/m2"
    std::string HdrText(const Json& hdr)
    {
        // The parts are collected first and joined at the end, so that a lone part gets no "; ".
        std::vector<std::string> parts;
        if (hdr.contains("masteringDisplay")) {
            const Json& display = hdr["masteringDisplay"];
            std::string text = "mastering display";
            // Each label carries its own leading blank, so the four points follow the heading
            // without a separate separator. The second of each pair is the key HdrJson wrote.
            for (const auto& [name, key] : { std::pair { " R", "red" }, std::pair { " G", "green" },
                     std::pair { " B", "blue" }, std::pair { " WP", "white" } })
                text += std::string(name) + "(" + ShowNumber(display[key][0].get<double>()) + ","
                    + ShowNumber(display[key][1].get<double>()) + ")";
            // ShowNumber cuts to ten digits, which keeps the noise of the divisions in HdrJson out
            // of the text.
            parts.push_back(text + ", " + ShowNumber(display["minLuminance"].get<double>()) + " to "
                + ShowNumber(display["maxLuminance"].get<double>()) + " cd/m2");
        }
        if (hdr.contains("contentLight"))
            parts.push_back("MaxCLL " + std::to_string(hdr["contentLight"]["maxCll"].get<int64_t>())
                + ", MaxFALL " + std::to_string(hdr["contentLight"]["maxFall"].get<int64_t>()) + " cd/m2");
        return JoinedList(parts, "; ");
    }

    std::string Ratio(int64_t num, int64_t den) { return std::to_string(num) + "/" + std::to_string(den); }

    // "8-bit", "16-bit", "32-bit float".
    std::string DepthInWords(const std::string& depth)
    {
        // Compared with the name DepthName itself gives, the same function DescribeInput uses, so
        // the two cannot drift apart. Other names just get the suffix: "16" becomes "16-bit".
        return depth == minihost::DepthName(Depth::Float) ? "32-bit float" : depth + "-bit";
    }

    void WriteInputText(const Json& info, std::ostream& out)
    {
        out << "Input       " << info["input"].get<std::string>() << " (" << info["kind"].get<std::string>()
            << ")\n"
            << "Size        " << info["width"] << "x" << info["height"] << ", "
            << DepthInWords(info["depth"].get<std::string>())
            << (info["alpha"].get<bool>() ? ", with alpha" : ", no alpha") << "\n";
        // The layers key exists only for an input that has layers. The layer key is added by
        // RunInputInfo when one was asked for; without it the text says that the channels outside
        // any layer were read.
        if (info.contains("layers")) {
            std::vector<std::string> layers;
            for (const Json& layer : info["layers"])
                layers.push_back(layer.get<std::string>());
            out << "Layers      " << JoinedList(layers, ", ") << " (--layer NAME reads one; "
                << (info.contains("layer") ? "this is layer " + info["layer"].get<std::string>()
                                           : std::string("this is the channels without a layer"))
                << ")\n";
        }
        // A still has no frames key and so gets no line.
        if (info.contains("frames")) {
            const Json& frames = info["frames"];
            // DescribeInput writes a null count for a streamed input. It must be caught here,
            // since the last frame is null as well and the range below would print as words.
            if (frames["count"].is_null())
                out << "Frames      from " << frames["first"]
                    << ", not counted: a movie on a pipe is read once, in order, to its end\n";
            else
                out << "Frames      " << frames["first"] << "-" << frames["last"] << " (" << frames["count"]
                    << (frames["count"] == 1 ? " frame)\n" : " frames)\n");
        }
        // A sequence without gaps has this key with an empty list; it gets no line in the text.
        if (info.contains("missingFrames") && !info["missingFrames"].empty()) {
            out << "Missing    ";
            for (const Json& range : info["missingFrames"]) {
                out << " " << range[0];
                // Both ends belong to the gap: 7 to 7 prints as 7, and 10 to 12 as 10-12.
                if (range[1] != range[0])
                    out << "-" << range[1];
            }
            out << "\n";
        }
        // The exact fraction comes first and the rounded rate after it: 30000/1001 is followed by
        // 29.97002997 fps.
        if (info.contains("rate")) {
            const Json& rate = info["rate"];
            out << "Rate        " << rate["num"] << "/" << rate["den"] << " ("
                << ShowNumber(rate["fps"].get<double>()) << " fps"
                << (rate["variable"].get<bool>() ? ", variable: its average" : "") << ")\n";
        }
        out << "Aspect      " << info["sampleAspect"].get<std::string>() << "\n";
        if (info.contains("colour")) {
            const Json& colour = info["colour"];
            out << "Colour      primaries " << colour["primaries"].get<std::string>() << ", transfer "
                << colour["transfer"].get<std::string>() << ", matrix " << colour["matrix"].get<std::string>()
                << ", range " << colour["range"].get<std::string>();
            // The remark on assumed tags and the one on dynamic range are independent, so a line
            // may end with either, both or neither.
            if (colour.contains("assumed"))
                out << " (" << colour["assumed"].get<std::string>() << ")";
            if (colour.contains("dynamicRange"))
                out << " (" << colour["dynamicRange"].get<std::string>() << ")";
            out << "\n";
            if (colour.contains("hdr10"))
                out << "HDR10       " << HdrText(colour["hdr10"]) << "\n";
        }
        // Only the two interlaced orders are explained; any other name is printed alone.
        if (info.contains("fields"))
            out << "Fields      " << info["fields"].get<std::string>()
                << (info["fields"] == "tff"          ? " (interlaced, top field first)"
                           : info["fields"] == "bff" ? " (interlaced, bottom field first)"
                                                     : "")
                << "\n";
        if (info.contains("timecode"))
            out << "Timecode    " << info["timecode"].get<std::string>() << " at frame 0\n";
        if (info.contains("audio")) {
            out << "Audio       ";
            // An empty list still gets its line and says "none", while an input described without
            // the audio key gets no line at all.
            if (info["audio"].empty())
                out << "none";
            bool first = true;
            for (const Json& stream : info["audio"]) {
                out << (first ? "" : "; ") << "stream " << stream["index"] << " "
                    << stream["codec"].get<std::string>() << ", " << stream["sampleRate"] << " Hz, "
                    << stream["channels"] << (stream["channels"] == 1 ? " channel" : " channels");
                first = false;
            }
            out << "\n";
        }
        if (info.contains("note"))
            out << "Note        " << info["note"].get<std::string>() << "\n";
    }

    // The description as indented JSON or as text for a person.
    void Show(const Json& info, bool json, void (*writeText)(const Json&, std::ostream&), std::ostream& out)
    {
        // An invalid UTF-8 byte, which a path may hold, would make dump throw; with replace it is
        // written as the replacement character. The false keeps other non-ASCII text readable
        // instead of escaping it.
        if (json)
            out << info.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        else
            writeText(info, out);
    }
} // namespace

Json DescribeInput(const SourceInfo& info)
{
    // These keys are set for every input, so WriteInputText reads them without a test. The blocks
    // below add the ones that depend on the kind of input.
    Json json { { "input", info.path }, { "kind", Kind(info) }, { "width", info.width },
        { "height", info.height }, { "depth", minihost::DepthName(info.depth) }, { "alpha", info.alpha } };
    // Tested before the still flag: a streamed input has not been counted, so its last frame and
    // count are null instead of numbers that look real.
    if (info.streamed)
        json["frames"] = { { "first", info.firstFrame }, { "last", nullptr }, { "count", nullptr } };
    else if (!info.still)
        json["frames"]
            = { { "first", info.firstFrame }, { "last", info.lastFrame() }, { "count", info.frameCount } };
    // The key is present for every sequence, even with an empty list, so a reader can tell "no
    // gaps" from "not a sequence".
    if (info.sequence) {
        Json missing = Json::array();
        for (const auto& [first, last] : info.missingFrames)
            missing.push_back({ first, last });
        json["missingFrames"] = missing;
    }
    // Without a positive numerator there is no rate to tell, and the key is left out. The fps
    // value is a rounded help; num and den are exact.
    if (info.rateNum > 0)
        json["rate"] = { { "num", info.rateNum }, { "den", info.rateDen },
            { "fps", double(info.rateNum) / double(info.rateDen) }, { "variable", info.variableRate } };
    json["sampleAspect"] = Ratio(info.aspectNum, info.aspectDen);
    // An empty matrix means that there are no colour tags to show, so the whole block is left out.
    if (!info.colour.matrix.empty()) {
        Json colour { { "primaries", info.colour.primaries }, { "transfer", info.colour.transfer },
            { "matrix", info.colour.matrix }, { "range", info.colour.range } };
        if (info.colour.assumed)
            colour["assumed"] = AssumedAs(info.colour);
        // This is the name of the dynamic range, worked out from all four tags together, and not
        // the sample range stored above under "range". It is empty when there is nothing to name.
        const std::string range = DynamicRangeName(
            { info.colour.primaries, info.colour.transfer, info.colour.matrix, info.colour.range });
        // Wide gamut alone is not HDR, so it goes without the prefix that the other names get. The
        // comparison depends on the exact words DynamicRangeName returns.
        if (!range.empty())
            colour["dynamicRange"] = range == "wide gamut" ? range : "HDR, " + range;
        if (!info.colour.hdr.empty())
            colour["hdr10"] = HdrJson(info.colour.hdr);
        json["colour"] = colour;
    }
    // Field order, timecode and sound are told only for movies, including one that is streamed.
    if (!info.still && !info.sequence) {
        json["fields"] = FieldOrderName(info.fields);
        if (!info.timecode.empty())
            json["timecode"] = info.timecode;
        // Stored even when it stays empty, which the text writer turns into "none".
        Json audio = Json::array();
        for (const AudioStream& stream : info.audio)
            audio.push_back({ { "index", stream.index }, { "codec", stream.codec },
                { "sampleRate", stream.sampleRate }, { "channels", stream.channels } });
        json["audio"] = audio;
    }
    if (!info.layers.empty())
        json["layers"] = info.layers;
    std::string note = info.note;
    // Before an output is named, a variable rate's note says what the
    // outputs make of it.
    const std::string said = RenderedAtItsAverage(info.rateNum, info.rateDen) + kWithSoundFromFirstFrame;
    // Only the matching passage is exchanged, and the rest of the note stays. The search text is
    // built from the same helpers as the replacement; if the note is worded otherwise, nothing is
    // found and it stays as it was.
    if (const size_t at = note.find(said); at != std::string::npos)
        note.replace(at, said.size(),
            "a movie in " + FrameTimesContainerList(", ") + " keeps each frame's own time and the sound "
                + "under its pictures; in another output, or with --fps, "
                + RenderedAtItsAverage(info.rateNum, info.rateDen));
    // Added after the exchange above, so that it ends the note. The "; " goes in only when there
    // is something before it.
    if (info.streamed && !info.audio.empty())
        note += (note.empty() ? "" : "; ") + PipedSoundNote();
    if (!note.empty())
        json["note"] = note;
    return json;
}

void RunInputInfo(const std::string& path, const std::string& layer, bool json, std::ostream& out)
{
    // Only the path and the layer are set. All other render options keep their defaults, so the
    // input is described as a render without further options would open it.
    RenderOptions options;
    options.inputPath = path;
    options.layer = layer;
    // The frame source is a temporary that lives to the end of this statement. That is long
    // enough, because the description holds copies and does not refer back to it.
    Json description = DescribeInput(OpenFrameSource(options)->Info());
    // Added here because SourceInfo's description does not say which layer was asked for.
    // WriteInputText looks for this key when it explains the list of layers.
    if (!layer.empty())
        description["layer"] = layer;
    Show(description, json, WriteInputText, out);
}

Json DescribeModule(const minihost::Module& module)
{
    const minihost::Registration& reg = module.registration();
    // An array from the start, so that a module without parameters shows [] and not null.
    Json parameters = Json::array();
    for (const minihost::ParameterDefinition& definition : module.parameters())
        parameters.push_back(DescribeDefinition(definition));
    const minihost::GlobalSetupResult& setup = module.globalSetup();
    // The registration and the property list are described side by side even where they hold the
    // same kind of value, such as a name or an entry point, so that a difference between the two
    // can be seen.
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
    // An input path takes precedence: the module is not loaded here and pluginPath is not used.
    if (!options.inputPath.empty()) {
        RunInputInfo(options.inputPath, options.layer, options.json, out);
        return;
    }
    // The layer option has no effect on this path. The module object stays alive until its
    // description has been written.
    const minihost::Module module = LoadModule(options.pluginPath);
    Show(DescribeModule(module), options.json, WriteModuleText, out);
}

} // namespace ornavel::cli
