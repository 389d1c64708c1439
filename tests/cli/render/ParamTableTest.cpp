// What the renderer states of the effect's parameters (help, settings file,
// defaults; the copied command in tests/cli/preview) follows the module it loads: a module that
// registers other defaults, another range and another style name
// (tests/cli/module/OtherDefaults.cpp) shows them everywhere, with nothing
// of the real module's left over.
#include "CliError.h"
#include "CommandLine.h"
#include "RunProgram.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace ornavel::cli::test {

namespace {
    using nlohmann::json;

    std::string HelpWith(const std::string& module)
    {
        const char* argv[] = { "ornavel", "render", "--plugin", module.c_str(), "--help" };
        std::ostringstream out;
        EXPECT_FALSE(ParseCommandLine(int(std::size(argv)), argv, out));
        return out.str();
    }

    const minihost::Module& Other()
    {
        static const minihost::Module module = minihost::Module::Load(ORNAVEL_OTHER_DEFAULTS_MODULE);
        return module;
    }

    std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
} // namespace

TEST(ParamTable, HelpStatesTheLoadedModulesRangesDefaultsAndStyles)
{
    const std::string real = HelpWith(ORNAVEL_MODULE);
    const std::string other = HelpWith(ORNAVEL_OTHER_DEFAULTS_MODULE);
    const struct {
        const char* real;
        const char* other;
    } cases[] = {
        { "--size P|KEYS=20 ", "--size P|KEYS=35 " },
        { "(1 to 1000)", "(2 to 500)" },
        { "--mirroring NAME|1..9=Flower", "--mirroring NAME|1..9=Wheel" },
        { "Flipper, Starlish, or 1 to 9", "Flipper, Tulip, or 1 to 9" },
        { "--rotation DEG|KEYS=0 ", "--rotation DEG|KEYS=15 " },
        { "--floating=off", "--floating=on" },
        { "--center X,Y|KEYS=middle of the input", "--center X,Y|KEYS=25 %, 75 % of the input" },
    };
    for (const auto& c : cases) {
        EXPECT_NE(real.find(c.real), std::string::npos) << c.real << "\n" << real;
        EXPECT_EQ(real.find(c.other), std::string::npos) << c.other;
        EXPECT_NE(other.find(c.other), std::string::npos) << c.other << "\n" << other;
        EXPECT_EQ(other.find(c.real), std::string::npos) << c.real;
    }

    // A module that cannot be loaded: the help still comes, and says why it
    // names no range or default.
    const std::string none = HelpWith("/nowhere/VQOrnavel.so");
    EXPECT_NE(none.find("--size P|KEYS=the module's"), std::string::npos) << none;
    EXPECT_NE(none.find("cannot be loaded"), std::string::npos) << none;
}

TEST(ParamTable, SettingsReadAndWriteTheModulesStyleNames)
{
    RenderOptions options;
    ReadSettings(json::parse(R"({"version": 1, "mirroring": "tulip", "floating": false, "size": 3})"),
        "look.json", Other(), options);
    EXPECT_EQ(options.params.mirroring->At(0), 9);
    const json written = WriteSettings(options, Other());
    EXPECT_EQ(written["mirroring"], "Tulip");
    EXPECT_EQ(written["floating"], false);
    RenderOptions again;
    ReadSettings(written, "look.json", Other(), again);
    EXPECT_EQ(WriteSettings(again, Other()), written);

    // The real module's name for that style is not this module's.
    RenderOptions refused;
    try {
        ReadSettings(
            json::parse(R"({"version": 1, "mirroring": "Starlish"})"), "look.json", Other(), refused);
        ADD_FAILURE() << "a style the module does not list was read";
    } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what()).find("Flipper, Tulip"), std::string::npos) << error.what();
    }
}

// What the host renders for unset parameters is the module's defaults, the
// point's per cent of the input included: the same picture as those values
// given by hand to the real module.
TEST(ParamTable, UnsetParametersRenderAtTheModulesDefaults)
{
    ScratchFolder folder;
    const std::string input = std::string(ORNAVEL_GOLDEN_DIR) + "/input.png";
    const ProgramRun unset = RunProgram(ORNAVEL_EXECUTABLE,
        { "render", "-i", input, "-o", folder / "unset.png", "--plugin", ORNAVEL_OTHER_DEFAULTS_MODULE,
            "--quiet" });
    ASSERT_EQ(unset.exitStatus, 0) << unset.err;
    const ProgramRun info = RunProgram(ORNAVEL_EXECUTABLE, { "info", "-i", input, "--json" });
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    const json size = json::parse(info.out);
    const std::string center = std::to_string(0.25 * size["width"].get<double>()) + ","
        + std::to_string(0.75 * size["height"].get<double>());
    const ProgramRun given = RunProgram(ORNAVEL_EXECUTABLE,
        { "render", "-i", input, "-o", folder / "given.png", "--plugin", ORNAVEL_MODULE, "--size", "35",
            "--mirroring", "2", "--rotation", "15", "--floating", "--center", center, "--quiet" });
    ASSERT_EQ(given.exitStatus, 0) << given.err;
    EXPECT_EQ(FileBytes(folder / "unset.png"), FileBytes(folder / "given.png"));
}

} // namespace ornavel::cli::test
