/*
 * Opens an input, gathers what its source reports into an ordered JSON object and prints that as
 * indented JSON or as text. RunInputInfo drives it: DescribeInput builds the object, and WriteText
 * reads the same object back by key, so the two must agree on names and types. Facts that do not
 * apply, such as frames for a still or audio for a sequence, are left out of the object, and the
 * text then has no line for them.
 */
#include "InputInfo.h"

#include "TextNumbers.h"

namespace ornavel::cli {

namespace {
    using Json = nlohmann::ordered_json;

    const char* Kind(const SourceInfo& info)
    {
        // Stills are settled first; one with an empty path was not read from a file and is called
        // the test pattern.
        if (info.still)
            return info.path.empty() ? "test pattern" : "image";
        return info.sequence ? "sequence" : "movie";
    }

    // What an untagged input was read as, in words.
    std::string AssumedAs(const ColourTags& colour)
    {
        // Tags that were not assumed give an empty text. Among assumed ones, whatever is neither
        // gbr nor bt709 is described as SD.
        if (!colour.assumed)
            return "";
        if (colour.matrix == "gbr")
            return "untagged RGB, read as full range";
        return colour.matrix == "bt709" ? "untagged HD, read as BT.709" : "untagged SD, read as BT.601";
    }

    // Written as a fraction so that no digits are lost, as a decimal for 16/15 would.
    std::string Ratio(int64_t num, int64_t den) { return std::to_string(num) + "/" + std::to_string(den); }

    void WriteText(const Json& info, std::ostream& out)
    {
        // The keys in this block are set for every input, so they are read without a test. get is
        // needed for the strings, which would otherwise be printed in quotes.
        out << "Input       " << info["input"].get<std::string>() << " (" << info["kind"].get<std::string>()
            << ")\n"
            << "Size        " << info["width"] << "x" << info["height"] << ", "
            << info["depth"].get<std::string>() << "-bit"
            << (info["alpha"].get<bool>() ? ", with alpha" : ", no alpha") << "\n";
        if (info.contains("frames")) {
            const Json& frames = info["frames"];
            out << "Frames      " << frames["first"] << "-" << frames["last"] << " (" << frames["count"]
                << " frames)\n";
        }
        // The array is there but empty for a sequence without gaps, and then no line is wanted.
        if (info.contains("missingFrames") && !info["missingFrames"].empty()) {
            // Its last blank is missing on purpose: each range below starts with one, as in "
            // 3-5".
            out << "Missing    ";
            for (const Json& range : info["missingFrames"])
                out << " " << range[0] << "-" << range[1];
            out << "\n";
        }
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
            if (colour.contains("assumed"))
                out << " (" << colour["assumed"].get<std::string>() << ")";
            out << "\n";
        }
        // An empty array gives "none", a missing key gives no line at all.
        if (info.contains("audio")) {
            out << "Audio       ";
            if (info["audio"].empty())
                out << "none";
            // Puts "; " between streams but not before the first.
            bool first = true;
            for (const Json& stream : info["audio"]) {
                out << (first ? "" : "; ") << "stream " << stream["index"] << " "
                    << stream["codec"].get<std::string>() << ", " << stream["sampleRate"] << " Hz, "
                    << stream["channels"] << " channels";
                first = false;
            }
            out << "\n";
        }
        if (info.contains("note"))
            out << "Note        " << info["note"].get<std::string>() << "\n";
    }
} // namespace

Json DescribeInput(const SourceInfo& info)
{
    // Pairs that start with a string become the keys of an object, in the order written here,
    // since the type is ordered_json.
    Json json { { "input", info.path }, { "kind", Kind(info) }, { "width", info.width },
        { "height", info.height }, { "depth", minihost::DepthName(info.depth) }, { "alpha", info.alpha } };
    if (!info.still)
        json["frames"]
            = { { "first", info.firstFrame }, { "last", info.lastFrame() }, { "count", info.frameCount } };
    // Each gap is a [first, last] pair with both ends included. The key is set even when there are
    // no gaps.
    if (info.sequence) {
        Json missing = Json::array();
        for (const auto& [first, last] : info.missingFrames)
            missing.push_back({ first, last });
        json["missingFrames"] = missing;
    }
    // Without a positive rate there is no key, so no quotient is formed. For 25 and 1 the fps is
    // 25.
    if (info.rateNum > 0)
        json["rate"] = { { "num", info.rateNum }, { "den", info.rateDen },
            { "fps", double(info.rateNum) / double(info.rateDen) }, { "variable", info.variableRate } };
    json["sampleAspect"] = Ratio(info.aspectNum, info.aspectDen);
    // The matrix stands for the whole group: when it is empty, primaries, transfer and range are
    // not reported either.
    if (!info.colour.matrix.empty()) {
        Json colour { { "primaries", info.colour.primaries }, { "transfer", info.colour.transfer },
            { "matrix", info.colour.matrix }, { "range", info.colour.range } };
        if (info.colour.assumed)
            colour["assumed"] = AssumedAs(info.colour);
        json["colour"] = colour;
    }
    // Only a movie gets this key, so an empty array can mean a movie without audio streams.
    if (!info.still && !info.sequence) {
        Json audio = Json::array();
        for (const AudioStream& stream : info.audio)
            audio.push_back({ { "index", stream.index }, { "codec", stream.codec },
                { "sampleRate", stream.sampleRate }, { "channels", stream.channels } });
        json["audio"] = audio;
    }
    if (!info.note.empty())
        json["note"] = info.note;
    return json;
}

void RunInputInfo(const std::string& path, bool json, std::ostream& out)
{
    RenderOptions options;
    options.inputPath = path;
    // The JSON holds copies, so the source is no longer needed once this statement ends.
    const Json info = DescribeInput(OpenFrameSource(options)->Info());
    // With replace, bytes that are not valid UTF-8, in a path for instance, are substituted; the
    // default handling would throw.
    if (json)
        out << info.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    else
        WriteText(info, out);
}

} // namespace ornavel::cli
