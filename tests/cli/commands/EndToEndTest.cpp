// The program run as a user runs it: sequences, movies, info, and the
// answer to every kind of bad input.
#include "ImageFile.h"
#include "RunProgram.h"
#include "entry/EffectInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <cstring>

#include <signal.h>

namespace ornavel::cli::test {

namespace {
    // The tests below rely on this still being 96x64 with 16 bits a sample; another image means
    // changing the expected sizes and depth.
    const std::string kInput = std::string(ORNAVEL_GOLDEN_DIR) + "/input.png";

    // A file that cannot be opened gives an empty vector, not an error, so the caller has to check
    // what it got.
    std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
} // namespace

// The number in a file name is the frame's own, not a count from zero: frames 3-5 give 0003 to
// 0005. The rotation runs from 0 to 60 degrees over the same frames, so the first and last must
// differ.
TEST(EndToEnd, ImageSequence)
{
    ScratchFolder folder;
    const ProgramRun run = RunOrnavel({ "render", "-i", kInput, "-o", folder / "f_%04d.png", "--frames",
        "3-5", "--rotation", "3:0 5:60", "--quiet" });
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Comparing the whole listing also proves that no temporary or lock file stays behind.
    EXPECT_EQ(folder.Names(), (std::vector<std::string> { "f_0003.png", "f_0004.png", "f_0005.png" }));
    const FileImage first = ReadImageFile(folder / "f_0003.png");
    const FileImage last = ReadImageFile(folder / "f_0005.png");
    EXPECT_EQ(first.width, 96);
    EXPECT_EQ(first.height, 64);
    EXPECT_EQ(first.depth(), Depth::Bits16); // the input's own depth
    EXPECT_NE(first.samples, last.samples); // the pattern turned
}

// No codec is asked for, so each one expected here follows from the file name's extension alone.
TEST(EndToEnd, MoviesReportFramesSizeAndCodec)
{
    struct Case {
        const char* name;
        const char* codec;
    };
    const Case cases[] = { { "clip.mp4", "h264" }, { "clip.mov", "prores" }, { "clip.webm", "vp9" } };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = RunOrnavel({ "render", "-i", kInput, "-o", folder / c.name, "--frames", "0-5",
            "--center", "0:30,20 5:60,40", "--shutter-angle", "180", "--quiet" });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // With -count_frames ffprobe decodes the stream to count it instead of trusting the
        // header. It gives that count as a JSON string, hence "6" for frames 0-5 but plain numbers
        // for the size.
        const ProgramRun probe = RunProgram("ffprobe",
            { "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                "stream=codec_name,width,height,nb_read_frames", "-of", "json", folder / c.name });
        ASSERT_EQ(probe.exitStatus, 0) << probe.err;
        const nlohmann::json stream = nlohmann::json::parse(probe.out)["streams"][0];
        EXPECT_EQ(stream["codec_name"], c.codec);
        EXPECT_EQ(stream["width"], 96);
        EXPECT_EQ(stream["height"], 64);
        EXPECT_EQ(stream["nb_read_frames"], "6");
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string> { "clip.mov", "clip.mp4", "clip.webm" }));
}

TEST(EndToEnd, AFailedMovieLeavesNothingBehind)
{
    // An encoder that writes part of a file and fails.
    ScratchFolder tools;
    const std::string fake = tools / "ffmpeg";
    // The empty for loop leaves the last argument, the output file, in $last, and the expansion
    // strips a leading file: from it. The temporary stream closes at the end of the statement, so
    // the script is complete before it is run.
    std::ofstream(fake) << "#!/bin/sh\nfor last; do :; done\necho partial > \"${last#file:}\"\n"
                           "cat > /dev/null\necho 'encoder gave up' >&2\nexit 1\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);

    ScratchFolder folder;
    const ProgramRun run
        = RunOrnavel({ "render", "-i", kInput, "-o", folder / "clip.mp4", "--frames", "0-2", "--quiet" },
            { "PATH=" + tools.path() });
    // The encoder ended with 1, but the program reports its own status for the failure.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("encoder gave up"), std::string::npos) << run.err;
    EXPECT_TRUE(folder.Names().empty());
}

TEST(EndToEnd, AnInterruptedMovieLeavesNothingBehind)
{
    // Every signal that ends a render from outside cleans up as Ctrl-C does.
    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE }) {
        SCOPED_TRACE(strsignal(signal));
        ScratchFolder folder;
        // Without -i the built-in pattern is rendered, and the range is long enough that the movie
        // cannot finish before the signal arrives.
        const int child
            = StartOrnavel({ "render", "-o", folder / "clip.mp4", "--frames", "0-100000", "--quiet" });
        // Interrupt once the temporary file is there beside the output's
        // lock file, that is, mid-render.
        for (int i = 0; i < 600 && folder.Names().size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The wait gives up after 600 sleeps of 50 ms, about 30 seconds. This check does not stop
        // the test, so the child is still signalled and waited for.
        EXPECT_EQ(folder.Names().size(), 2u);
        kill(child, signal);
        // Follows the shell's convention: SIGINT, 2, gives 130 and SIGTERM, 15, gives 143. The
        // folder is looked at only after this wait, when the child has had its chance to clean up.
        EXPECT_EQ(WaitForProgram(child), 128 + signal);
        EXPECT_TRUE(folder.Names().empty());
    }
}

TEST(EndToEnd, InfoAsJson)
{
    const ProgramRun run = RunOrnavel({ "info", "--json", "--plugin", ORNAVEL_MODULE });
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["registration"]["name"], "VQ Ornavel");
    EXPECT_EQ(info["registration"]["kind"], "eFKT");
    EXPECT_EQ(info["propertyList"]["properties"].size(), 13u);
    char versionWord[16];
    // Built from the constant, so a new version needs no edit here, unlike the flag words below,
    // which are written out.
    std::snprintf(versionWord, sizeof versionWord, "0x%08X", uint32_t(kVersionWord));
    EXPECT_EQ(info["propertyList"]["version"], versionWord);
    EXPECT_EQ(info["globalSetup"]["flags"], "0x02080040");
    EXPECT_EQ(info["globalSetup"]["flags2"], "0x08001400");
    EXPECT_EQ(info["paramCount"], 6);
    // Stops the test on a wrong size, because info is const and indexing a const JSON array past
    // its end is undefined. The listed parameters are one fewer than paramCount.
    ASSERT_EQ(info["parameters"].size(), 5u);
    EXPECT_EQ(info["parameters"][1]["name"], "Size");
    EXPECT_EQ(info["parameters"][1]["validRange"], nlohmann::json({ 1.0, 1000.0 }));
    EXPECT_EQ(info["parameters"][2]["choices"][8], "Starlish");
    EXPECT_EQ(info["parameters"][4]["label"], "Floating Center");
    const std::string about = info["about"];
    // The space after the minor number keeps version 1.1 from matching 1.10.
    EXPECT_NE(about.find(std::string("VQ Ornavel, v") + std::to_string(kMajorVersion) + "."
                  + std::to_string(kMinorVersion) + " "),
        std::string::npos)
        << about;

    const ProgramRun text = RunOrnavel({ "info" });
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("Kaleidoscope pattern generator."), std::string::npos) << text.out;
}

// Writes to /dev/full fail as on a full disk, though opening it succeeds. Output is often
// buffered, so the failure may show only at the last flush, and the program must still notice it
// there.
TEST(EndToEnd, OutputThatCannotBePrintedIsAFailure)
{
    const std::vector<std::vector<std::string>> commands
        = { { "info" }, { "info", "--json" }, { "info", "-i", kInput }, { "--help" }, { "--version" } };
    for (const std::vector<std::string>& command : commands) {
        // After -c and the script, sh takes the next argument as $0, here the program, and the
        // rest as $@. Through exec the status is the program's own.
        std::vector<std::string> args = { "-c", "exec \"$0\" \"$@\" >/dev/full", ORNAVEL_EXECUTABLE };
        args.insert(args.end(), command.begin(), command.end());
        const ProgramRun run = RunProgram("sh", args);
        SCOPED_TRACE(command.back());
        EXPECT_EQ(run.exitStatus, 2);
        // Searching backwards from position 0 can match only at the start, so this tests how the
        // message begins.
        EXPECT_EQ(run.err.rfind("ornavel: cannot write the standard output", 0), 0u) << run.err;
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
    }
}

// Given a name without a slash, dlopen searches the library folders and not the current one, so
// the name has to become a path before it is loaded.
TEST(EndToEnd, AModuleNamedWithoutAFolderIsTheOneInTheCurrentFolder)
{
    const std::filesystem::path module(ORNAVEL_MODULE);
    const ProgramRun run = RunProgram("sh",
        { "-c", "cd \"$0\" && exec \"$1\" info --plugin \"$2\"", module.parent_path().string(),
            ORNAVEL_EXECUTABLE, module.filename().string() });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("VQ Ornavel"), std::string::npos) << run.out;
}

// Status 1 tells a module's error apart from the 2 that bad input gives. Both protocols are tried,
// as each must pass the module's code on.
TEST(EndToEnd, AModuleThatFailsGivesItsCodeAndStatusOne)
{
    ScratchFolder folder;
    for (const char* protocol : { "smart", "classic" }) {
        const ProgramRun run = RunOrnavel({ "render", "-i", kInput, "-o", folder / "a.png", "--protocol",
            protocol, "--plugin", ORNAVEL_REFUSING_MODULE });
        EXPECT_EQ(run.exitStatus, 1) << protocol;
        EXPECT_NE(run.err.find("error 37"), std::string::npos) << run.err;
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
    }
    EXPECT_TRUE(folder.Names().empty());
}

TEST(EndToEnd, BadInputGivesOneMessageAndStatusTwo)
{
    ScratchFolder folder;
    // A module whose property list disagrees with its registration: the
    // real module beside a property list whose name differs by a letter.
    const std::string module = folder / "VQOrnavel.so";
    const std::string modulePath = ORNAVEL_MODULE;
    std::filesystem::copy_file(modulePath, module);
    // The property list lies beside the module under the same name: the three characters of .so
    // are cut off and .pipl is put in their place.
    std::vector<uint8_t> list = ReadBytes(modulePath.substr(0, modulePath.size() - 3) + ".pipl");
    const std::string name = "VQ Ornavel";
    const auto at = std::search(list.begin(), list.end(), name.begin(), name.end());
    ASSERT_NE(at, list.end());
    // Index 9 is the final l of the name. Overwriting it in place keeps the length, so the list
    // differs in its name and not in its layout.
    at[9] = 'x';
    std::ofstream(folder / "VQOrnavel.pipl", std::ios::binary)
        .write(reinterpret_cast<const char*>(list.data()), std::streamsize(list.size()));

    // The output gets a subfolder because the changed module already fills the scratch folder; a
    // refused run must leave the subfolder empty.
    const std::string output = folder / "out/a.png";
    std::filesystem::create_directory(folder / "out");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        { { "-i", folder / "missing.png" }, "missing.png" },
        { { "--mirroring", "Tulip" }, "Tulip" },
        { { "--size", "0" }, "Size" },
        { { "--size", "1001" }, "Size" },
        { { "--rotation", "0:0 12" }, "--rotation" },
        { { "--bogus" }, "--bogus" },
        { { "--plugin", kInput }, "cannot load the effect module" },
        { { "--plugin", module }, "cannot load the effect module" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = { "render", "-o", output };
        // Cases without an input of their own get a good one, so the argument under test is the
        // only thing wrong.
        if (c.args.front() != "-i")
            args.insert(args.end(), { "-i", kInput });
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunOrnavel(args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_TRUE(std::filesystem::is_empty(folder / "out"));
    }

    // The missing folder must be reported and not created.
    const ProgramRun missingFolder = RunOrnavel({ "render", "-i", kInput, "-o", folder / "nowhere/a.png" });
    EXPECT_EQ(missingFolder.exitStatus, 2);
    EXPECT_EQ(CountLines(missingFolder.err), 1) << missingFolder.err;
    EXPECT_NE(missingFolder.err.find("does not exist"), std::string::npos) << missingFolder.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
}

} // namespace ornavel::cli::test
