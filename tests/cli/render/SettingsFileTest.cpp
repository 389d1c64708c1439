// The settings file: what it reads, what it refuses, and that what the
// preview writes reads back to the same look; with render --settings the
// options given override it.
#include "SettingsFile.h"
#include "CliError.h"
#include "CommandLine.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <span>
#include <utility>

namespace ornavel::cli::test {

namespace {
    using nlohmann::json;

    // The module whose style names the file is read and written with.
    const minihost::Module& TheModule()
    {
        // Loaded on the first call and kept until the program ends, so the tests share one module
        // and the returned reference stays valid.
        static const minihost::Module module = minihost::Module::Load(ORNAVEL_MODULE);
        return module;
    }

    RenderOptions Read(const std::string& text)
    {
        // Starts from fresh options on each call, so nothing carries over from an earlier text.
        // The text has to be well-formed JSON: json::parse reports a syntax error with its own
        // exception type, which ExpectRefused does not catch.
        RenderOptions options;
        ReadSettings(json::parse(text), "look.json", TheModule(), options);
        return options;
    }

    // Each text (of a file named look.json) is refused with a message that
    // names the file and holds the expected words.
    void ExpectRefused(std::span<const std::pair<const char*, const char*>> bad)
    {
        for (const auto& [text, expected] : bad) {
            SCOPED_TRACE(text);
            try {
                Read(text);
                // Reached only when nothing was thrown. It records the failure and lets the loop
                // go on to the remaining texts.
                ADD_FAILURE() << "accepted";
            } catch (const InputError& error) {
                EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
                // Searching backwards from position 0 can match only at the very start, so this
                // checks that the message begins with the file's name.
                EXPECT_EQ(std::string(error.what()).rfind("look.json: ", 0), 0u) << error.what();
            }
        }
    }

    RenderOptions Parse(std::vector<std::string> args)
    {
        // The program's name goes first, so callers pass only what follows it. The pointers borrow
        // from the strings in args, which is a parameter taken by value and outlives the parse.
        std::vector<const char*> argv { "ornavel" };
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out;
        // The arguments must make up a render command that yields options; asking for help returns
        // an empty result, which must not be dereferenced.
        return std::get<RenderOptions>(*ParseCommandLine(int(argv.size()), argv.data(), out));
    }
} // namespace

TEST(SettingsFile, ReadsEveryMemberAndKeyframes)
{
    const RenderOptions options = Read(R"({"format": "ornavel-settings", "version": 1,
        "center": [{"frame": 0, "x": 10, "y": 20}, {"frame": 8, "x": 30.5, "y": 40}],
        "size": 35, "mirroring": "Fish Head", "rotation": [{"frame": 2, "value": -15}, {"frame": 6, "value": 45}],
        "floating": true, "fps": "30000/1001", "shutterAngle": 180, "shutterPhase": -90, "depth": "float"})");
    const minihost::EffectParams& params = options.params;
    // Frame 4 is halfway between the keys at 0 and 8: 10 + 0.5 * 20.5 = 20.25.
    EXPECT_EQ(params.center->At(4).x, 20.25);
    EXPECT_EQ(params.center->At(8).y, 40);
    EXPECT_EQ(params.size->At(3), 35);
    // The style is kept as its number in the module's list, not as its name.
    EXPECT_EQ(params.mirroring->At(0), 3);
    // Halfway between frames 2 and 6, so halfway from -15 to 45.
    EXPECT_EQ(params.rotation->At(4), 15);
    EXPECT_EQ(params.floating->At(0), 1);
    EXPECT_EQ(options.settings.fpsNum, 30000);
    EXPECT_EQ(options.settings.fpsDen, 1001u);
    EXPECT_EQ(options.settings.shutterAngle, 180);
    EXPECT_EQ(options.settings.shutterPhase, -90);
    EXPECT_EQ(options.depth, Depth::Float);

    // Written and read again, every double comes back bit for bit.
    const RenderOptions again = Read(WriteSettings(options, TheModule()).dump());
    // Comparing the two written forms covers everything WriteSettings puts out in one step. The
    // check after it samples between two keys, so it depends on both of them having survived
    // exactly.
    EXPECT_EQ(WriteSettings(again, TheModule()), WriteSettings(options, TheModule()));
    EXPECT_EQ(again.params.center->At(5).x, params.center->At(5).x);
}

TEST(SettingsFile, RefusesWhatItCannotUseAndNamesTheMember)
{
    // Apart from the first three, each text states version 1, so that the refusal comes from the
    // member being tested and not from the version. Two keys on frame 3 count as not increasing,
    // and frame 3000000000 is past the largest 32-bit signed integer.
    const std::pair<const char*, const char*> bad[] = {
        { R"([1, 2])", "JSON object" },
        { R"({"size": 20})", "\"version\"" },
        { R"({"version": 2})", "reads version 1" },
        { R"({"version": 1, "format": "other"})", "\"format\"" },
        { R"({"version": 1, "sise": 20})", "unknown member \"sise\"" },
        { R"({"version": 1, "size": "20"})", "\"size\" must be a number" },
        { R"({"version": 1, "size": []})", "at least one keyframe" },
        { R"({"version": 1, "size": [{"frame": 3, "value": 1}, {"frame": 3, "value": 2}]})", "increasing" },
        { R"({"version": 1, "size": [{"frame": -1, "value": 1}]})", "\"frame\"" },
        { R"({"version": 1, "size": [{"frame": 1.5, "value": 1}]})", "\"frame\"" },
        { R"({"version": 1, "size": [{"frame": 3000000000, "value": 1}]})", "from 0 to 2147483647" },
        { R"({"version": 1, "rotation": [{"frame": 0}]})", "\"value\"" },
        { R"({"version": 1, "center": {"x": 1}})", "\"center\"" },
        { R"({"version": 1, "center": {"x": 1, "y": 2, "z": 3}})", "unknown member \"z\"" },
        { R"({"version": 1, "mirroring": "Tulip"})", "unknown style" },
        { R"({"version": 1, "floating": 1})", "true or false" },
        { R"({"version": 1, "fps": "0"})", "\"fps\"" },
        { R"({"version": 1, "depth": "12"})", "\"depth\"" },
    };
    ExpectRefused(bad);
}

TEST(SettingsFile, TakesNumbersWhereANumberIsMeant)
{
    // As the command line reads them: a rate in whole frames, as a decimal of
    // the 1001 rates or N/D; a depth in bits; a style by its number.
    struct Case {
        const char* text;
        int32_t fpsNum;
        uint32_t fpsDen;
        Depth depth;
    };
    // A rate or depth may be a JSON number or a string, and both go by the same rules: the number
    // 23.976 becomes 24000/1001 just as the string "29.97" becomes 30000/1001.
    const Case cases[] = {
        { R"({"version": 1, "fps": 24, "depth": 16})", 24, 1, Depth::Bits16 },
        { R"({"version": 1, "fps": 23.976, "depth": 8})", 24000, 1001, Depth::Bits8 },
        { R"({"version": 1, "fps": "29.97", "depth": "16"})", 30000, 1001, Depth::Bits16 },
        { R"({"version": 1, "fps": "25/1", "depth": "float"})", 25, 1, Depth::Float },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RenderOptions options = Read(c.text);
        EXPECT_EQ(options.settings.fpsNum, c.fpsNum);
        EXPECT_EQ(options.settings.fpsDen, c.fpsDen);
        EXPECT_EQ(options.depth, c.depth);
    }
    EXPECT_EQ(Read(R"({"version": 1, "mirroring": 2})").params.mirroring->At(0), 2);
    // Two kinds of refusal: a value of a usable type that is out of range, where the message names
    // the member, and a value of the wrong type, where it also says which types are taken.
    const std::pair<const char*, const char*> bad[] = {
        { R"({"version": 1, "fps": -24})", "\"fps\"" },
        { R"({"version": 1, "fps": true})", "\"fps\" must be a number or a string" },
        { R"({"version": 1, "depth": 12})", "\"depth\"" },
        { R"({"version": 1, "depth": [16]})", "\"depth\" must be a number or a string" },
    };
    ExpectRefused(bad);
}

TEST(SettingsFile, OptionsOnTheCommandLineOverrideIt)
{
    ScratchFolder folder;
    const std::string path = folder / "look.json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before Parse opens it.
    std::ofstream(path)
        << R"({"version": 1, "size": 35, "rotation": 30, "floating": true, "shutterAngle": 90})";
    const RenderOptions options
        = Parse({ "render", "-o", "a.png", "--settings", path, "--rotation", "45", "--no-floating" });
    // Size and shutter angle are given only in the file and keep its values. Rotation and floating
    // are given in both places, and there the command line wins.
    EXPECT_EQ(options.params.size->At(0), 35);
    EXPECT_EQ(options.params.rotation->At(0), 45);
    // The switch has to store an explicit 0; leaving the parameter unset would let the file's true
    // stand.
    EXPECT_EQ(options.params.floating->At(0), 0);
    EXPECT_EQ(options.settings.shutterAngle, 90);

    // Cut off after the comma, so it is not valid JSON. Here the syntax error has to arrive as an
    // InputError, unlike in Read, which calls the JSON parser directly.
    std::ofstream(folder / "broken.json") << "{\"version\": 1,";
    EXPECT_THROW(Parse({ "render", "-o", "a.png", "--settings", folder / "broken.json" }), InputError);
    EXPECT_THROW(Parse({ "render", "-o", "a.png", "--settings", folder / "missing.json" }), InputError);
    // A folder exists, and on some platforms it can even be opened like a file, so the failure may
    // show only once it is read.
    EXPECT_THROW(Parse({ "render", "-o", "a.png", "--settings", folder.path() }), InputError);
}

} // namespace ornavel::cli::test
