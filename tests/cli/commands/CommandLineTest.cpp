/*
 * Tests the command-line parser in-process, without starting the program. Argument lists pass
 * through Parse, which adds the program name and calls the parser; ParseRender builds on it and
 * unpacks the render options. A parse ends in one of three ways, and the tests cover them all: a
 * command with its options, an empty optional after help was printed, or an InputError. For
 * errors, the tests compare the message text too, because it is what the user sees.
 */
#include "CommandLine.h"
#include "CliError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ornavel::cli::test {

namespace {
    // An empty result means that help was printed and there is nothing to run. The printed text
    // goes to help if that is not null; when the parser throws, help keeps its old value.
    std::optional<Command> Parse(std::vector<std::string> args, std::string* help = nullptr)
    {
        // The parser expects argv[0] to be the program, so { "info" } becomes { "ornavel", "info"
        // }. This must come before the pointers are taken, as an insert moves the strings.
        args.insert(args.begin(), "ornavel");
        std::vector<const char*> argv;
        // The pointers borrow from the strings in args, so the loop must go by reference: pointers
        // into a copy would dangle before the parser reads them.
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out;
        auto command = ParseCommandLine(int(argv.size()), argv.data(), out);
        if (help)
            *help = out.str();
        return command;
    }

    // A help request makes value() throw and another command makes std::get throw, so a wrong
    // result ends the test instead of being read as render options.
    RenderOptions ParseRender(std::vector<std::string> args)
    {
        args.insert(args.begin(), "render");
        auto command = Parse(args);
        return std::get<RenderOptions>(command.value());
    }
} // namespace

// Only the output is given, because render refuses to run without one.
TEST(CommandLine, DefaultsLeaveTheModuleItsOwn)
{
    const RenderOptions options = ParseRender({ "-o", "out.png" });
    EXPECT_EQ(options.outputPath, "out.png");
    EXPECT_TRUE(options.inputPath.empty());
    // An unset parameter is empty instead of holding a default number. One that is set by mistake
    // makes the whole expression true.
    EXPECT_FALSE(options.params.center || options.params.size || options.params.mirroring
        || options.params.rotation || options.params.floating);
    EXPECT_EQ(options.firstFrame, 0);
    EXPECT_EQ(options.lastFrame, 0);
    EXPECT_FALSE(options.depth);
    EXPECT_EQ(options.settings.fpsNum, 24);
    EXPECT_EQ(options.settings.fpsDen, 1u);
    EXPECT_EQ(options.settings.protocol, minihost::Protocol::Smart);
    EXPECT_FALSE(options.settings.regionOfInterest);
}

// The values differ from the defaults, so an option that is parsed but not stored shows up. The
// -90 also proves that a value may begin with a dash without being taken for an option.
TEST(CommandLine, EveryOptionReachesItsPlace)
{
    const RenderOptions options = ParseRender({ "-i", "in.exr", "-o", "clip.mp4", "--center",
        "0:10,20 9:30,40", "--size", "35", "--mirroring", "Dia Cross", "--rotation", "0:0 9:90", "--floating",
        "--frames", "2-9", "--fps", "30000/1001", "--shutter-angle", "180", "--shutter-phase", "-90",
        "--depth", "16", "--downsample", "2,3", "--pixel-aspect", "2/1", "--roi", "1,2,30,40", "--threads",
        "3", "--plugin", ORNAVEL_MODULE, "--layer", "diffuse", "--quiet" });
    EXPECT_EQ(options.inputPath, "in.exr");
    EXPECT_EQ(options.params.center->At(9).y, 40);
    EXPECT_EQ(options.params.size->At(0), 35);
    // Names are stored as their number in the 1..9 that --mirroring also accepts; Dia Cross is 7.
    EXPECT_EQ(options.params.mirroring->At(0), 7);
    // Between keys the value is interpolated linearly: from 0 at frame 0 to 90 at frame 9, frame 3
    // gives 90 * 3 / 9 = 30.
    EXPECT_EQ(options.params.rotation->At(3), 30);
    EXPECT_EQ(options.params.floating->At(0), 1);
    EXPECT_EQ(options.firstFrame, 2);
    EXPECT_EQ(options.lastFrame, 9);
    EXPECT_EQ(options.settings.fpsNum, 30000);
    EXPECT_EQ(options.settings.fpsDen, 1001u);
    EXPECT_EQ(options.settings.shutterAngle, 180);
    EXPECT_EQ(options.settings.shutterPhase, -90);
    EXPECT_EQ(options.depth, Depth::Bits16);
    EXPECT_EQ(options.settings.downsampleX, 2);
    EXPECT_EQ(options.settings.downsampleY, 3);
    EXPECT_EQ(options.settings.pixelAspectNum, 2);
    EXPECT_EQ(options.settings.pixelAspectDen, 1u);
    EXPECT_EQ(options.settings.regionOfInterest->right, 30);
    EXPECT_EQ(options.settings.threads, 3u);
    EXPECT_EQ(options.pluginPath, ORNAVEL_MODULE);
    EXPECT_EQ(options.layer, "diffuse");
    EXPECT_TRUE(options.quiet);

    EXPECT_EQ(ParseRender({ "-o", "a.png", "--frame", "12" }).firstFrame, 12);
    const auto info = std::get<InfoOptions>(Parse({ "info", "--json" }).value());
    EXPECT_TRUE(info.json);
}

// Apart from the empty list, each entry holds a single mistake, such as a missing value, two
// options that exclude each other or a number out of range, so no other error can hide it.
TEST(CommandLine, RefusesBadCommandLines)
{
    const std::vector<std::vector<std::string>> bad = {
        {},
        { "paint" },
        { "render" }, // no output
        { "render", "-o", "a.png", "--bogus" },
        { "render", "-o", "a.png", "--frame", "1", "--frames", "1-2" },
        { "render", "-o", "a.png", "--frame", "-3" },
        { "render", "-o", "a.png", "--size" },
        { "render", "-o", "a.png", "--protocol", "classic", "--roi", "0,0,4,4" },
        { "render", "-o", "a.png", "--shutter-angle", "721" },
        { "render", "-o", "a.png", "--shutter-phase", "-361" },
        { "render", "-o", "a.png", "--threads", "-1" },
        { "info", "--verbose" },
    };
    // back() on an empty vector is undefined, so the empty list gets a label of its own.
    for (const auto& args : bad)
        EXPECT_THROW(Parse(args), InputError) << (args.empty() ? "(nothing)" : args.back());

    // The hint names the help of the command that was given.
    const std::pair<std::vector<std::string>, std::string> hints[] = {
        { { "render", "-o", "a.png", "--bogus" }, "(see ornavel render --help)" },
        { { "info", "--verbose" }, "(see ornavel info --help)" },
        { { "paint" }, "(see ornavel --help)" },
        { { "farm", "submit", "-o", "a.mp4", "--chunk", "0" }, "(see ornavel farm submit --help)" },
        { { "farm", "status" }, "(see ornavel farm status --help)" },
    };
    for (const auto& [args, hint] : hints) {
        try {
            Parse(args);
            ADD_FAILURE() << "no error for " << args.back();
        } catch (const InputError& error) {
            // Only the end of the message is compared. The min keeps the start from wrapping below
            // zero when the message is shorter than the hint, so that case fails as a mismatch and
            // not as an out_of_range exception.
            const std::string message = error.what();
            EXPECT_EQ(message.substr(message.size() - std::min(message.size(), hint.size())), hint)
                << message;
        }
    }
}

// In the --shuter-angle=90 case the message must name the option without its value, and the -30
// before it must pass as the rotation.
TEST(CommandLine, NamesWhatIsUnknownAndSuggestsTheNearestKnownName)
{
    // The whole message for each: what is unknown, the nearest known name of
    // the command it was given to (none when nothing is near), the help.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        { { "rendr" }, "\"rendr\" is no command of ornavel; did you mean render? (see ornavel --help)" },
        { { "ifno" }, "\"ifno\" is no command of ornavel; did you mean info? (see ornavel --help)" },
        { { "paint" }, "\"paint\" is no command of ornavel (see ornavel --help)" },
        { { "farm", "sumbit" },
            "\"sumbit\" is no command of ornavel farm; did you mean submit? (see ornavel farm --help)" },
        { { "render", "-o", "a.png", "--mirorring", "Wheel" },
            "\"--mirorring\" is no option of ornavel render; did you mean --mirroring? (see ornavel render --help)" },
        { { "render", "-o", "a.png", "--rotation", "-30", "--shuter-angle=90" },
            "\"--shuter-angle\" is no option of ornavel render; did you mean --shutter-angle? (see ornavel render "
            "--help)" },
        { { "info", "--jsno" }, "\"--jsno\" is no option of ornavel info; did you mean --json? (see ornavel info --help)" },
        { { "render", "-o", "a.png", "-x" }, "\"-x\" is no option of ornavel render (see ornavel render --help)" },
        { { "render", "-o", "a.png", "--bogus" }, "\"--bogus\" is no option of ornavel render (see ornavel render --help)" },
        // A bound as a person types it.
        { { "render", "-o", "a.png", "--threads", "-1" },
            "--threads: Value -1 not in range 0 to 4096 (see ornavel render --help)" },
        { { "render", "-o", "a.png", "--threads", "4097" },
            "--threads: Value 4097 not in range 0 to 4096 (see ornavel render --help)" },
    };
    for (const auto& [args, expected] : cases) {
        try {
            Parse(args);
            ADD_FAILURE() << "no error for " << args.back();
        } catch (const InputError& error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
}

// Entries read as option, placeholder and, after the equals sign, the default. The list is kept by
// hand, so a new option is checked only once it is added here.
TEST(CommandLine, HelpShowsEveryOptionWithItsDefault)
{
    std::string help;
    EXPECT_FALSE(Parse({ "render", "--help" }, &help));
    const char* expected[] = { "--input INPUT=built-in 1920x1080 test pattern", "--output OUTPUT",
        "--center X,Y|KEYS=middle of the input", "--size P|KEYS=20", "--mirroring NAME|1..9=Flower",
        "--rotation DEG|KEYS=0", "--floating=off", "--frame N=0",
        "--frames A-B=a movie's or sequence's every frame", "--fps N[/D]=the movie's, else 24",
        "--shutter-angle DEG=0", "--shutter-phase DEG=0", "--depth 8|16|float=the input's own",
        "--downsample N|NX,NY=1", "--pixel-aspect N/D=the movie's, else 1/1",
        "--protocol smart|classic=smart", "--roi L,T,R,B=whole frame", "--threads N",
        "--plugin PATH=VQOrnavel.so beside the executable", "--quiet=off" };
    for (const char* text : expected)
        EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;

    EXPECT_FALSE(Parse({ "--help" }, &help));
    EXPECT_NE(help.find("render"), std::string::npos);
    EXPECT_NE(help.find("info"), std::string::npos);
}

// The program's help lists every exit status a failure can end in (the
// manual page's EXIT STATUS section is written from it).
TEST(CommandLine, HelpStatesEveryExitStatus)
{
    std::string help;
    EXPECT_FALSE(Parse({ "--help" }, &help));
    // Searching starts at this heading, so a number elsewhere in the help cannot match. The
    // newline that ends the heading also serves as the one that starts the first status line.
    const size_t statuses = help.find("\nExit status:\n");
    ASSERT_NE(statuses, std::string::npos) << help;
    for (const FailureKind kind : { FailureKind::None, FailureKind::BadInput, FailureKind::OutOfMemory,
             FailureKind::OwnFault, FailureKind::ModuleError }) {
        // The number comes from ExitStatusOf, so changing a status without changing the help fails
        // here. The spaces after it keep 1 from matching 12.
        const std::string line = "\n  " + std::to_string(ExitStatusOf(kind)) + "    ";
        EXPECT_NE(help.find(line, statuses), std::string::npos) << line << "\n" << help;
    }
    // and the one farm status gives of itself.
    EXPECT_NE(
        help.find("\n  " + std::to_string(kExitFarmFailed) + "    farm status", statuses), std::string::npos)
        << help;
}

} // namespace ornavel::cli::test
