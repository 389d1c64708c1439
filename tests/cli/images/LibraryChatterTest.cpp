#include "LibraryChatter.h"
#include "CliError.h"
#include "PendingFile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace ornavel::cli::test {

namespace {
    // What the call printed on standard error.
    std::string StandardErrorOf(const std::function<void()>& call)
    {
        // Text buffered before the switch must go to the real standard error, not into the
        // capture.
        std::fflush(stderr);
        std::FILE* file = std::tmpfile();
        const int saved = dup(STDERR_FILENO);
        dup2(fileno(file), STDERR_FILENO);
        // The call has to return normally for the restore below to run, so a test that expects an
        // exception catches it inside its own lambda.
        call();
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::string text;
        // The duplicated descriptor shares its file offset with this one, so after the writes it
        // stands at the end.
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            text += char(c);
        std::fclose(file);
        return text;
    }

    void Print(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

    // Two warnings and one line that is no warning: the filter has to tell them apart within a
    // single write.
    constexpr const char* kLibraryLines = "libpng warning: iCCP: known incorrect sRGB profile\n"
                                          "TIFFReadDirectory: Warning, Unknown field with tag 50838\n"
                                          "JPEG: Corrupt data: premature end of data segment\n";
} // namespace

TEST(LibraryChatter, KeepsWarningsOffAndLetsEverythingElseThrough)
{
    // A read that succeeds: the warnings go, the rest is printed as it came.
    const std::string printed
        = StandardErrorOf([] { FilterLibraryChatter("a.png", [] { Print(kLibraryLines); }); });
    EXPECT_EQ(printed, "JPEG: Corrupt data: premature end of data segment\n");

    // A read that fails: the library's lines join the one-line message.
    std::string message;
    const std::string printedOnFailure = StandardErrorOf([&] {
        try {
            FilterLibraryChatter("a.png", [] {
                Print(kLibraryLines);
                throw InputError("cannot read the input image \"a.png\": premature end of data segment");
            });
        } catch (const InputError& error) {
            message = error.what();
        }
    });
    EXPECT_EQ(printedOnFailure, "");
    EXPECT_EQ(message,
        "cannot read the input image \"a.png\": premature end of data segment (the library said: JPEG: "
        "Corrupt "
        "data: premature end of data segment)");
}

TEST(LibraryChatterDeathTest, ALibraryThatEndsTheProgramLeavesNothingAndStatusTwo)
{
    // The child starts the test program afresh instead of continuing from a bare fork, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* how;
        void (*end)();
    } ends[] = {
        { "exit", [] { std::exit(1); } },
        { "abort", [] { std::abort(); } },
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.how);
        ScratchFolder folder;
        // Both exit(1) and abort() must come out as status 2. The expected text is a regular
        // expression, hence the escaped question mark and the open folder name.
        EXPECT_EXIT(
            {
                PendingFile file(folder / "a.jpg");
                FilterLibraryChatter(file.finalPath(), [&end] {
                    Print("Output file write error --- out of disk space?\n");
                    end.end();
                });
            },
            testing::ExitedWithCode(2),
            "Output file write error --- out of disk space\\?\n"
            "ornavel: the image library ended the program while handling \".*/a.jpg\"");
        EXPECT_TRUE(folder.Names().empty());
    }
}

} // namespace ornavel::cli::test
