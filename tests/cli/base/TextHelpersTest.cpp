// Counts with their noun, and words quoted for a shell: each quoted word,
// read back by a real shell, is the text again.
#include "TextHelpers.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

namespace ornavel::cli::test {

TEST(TextHelpers, CountedIsSingularForOne)
{
    EXPECT_EQ(Counted(1, "chunk"), "1 chunk");
    EXPECT_EQ(Counted(0, "chunk"), "0 chunks");
    EXPECT_EQ(Counted(240, "frame"), "240 frames");
}

TEST(TextHelpers, AShellReadsAQuotedWordBackAsTheText)
{
    const std::string texts[] = { "/shared/out.mp4.farm", "/shared/my clip.mp4.farm", "/it's/here",
        "/cost/$HOME/`id`/$(id)", "a\"b\\c", "tab\there", "line\nbreak", "*?[x]~#!&;|<>(){}", "", "'" };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const ProgramRun shell = RunProgram("sh", { "-c", "printf %s " + ShellQuoted(text) });
        EXPECT_EQ(shell.exitStatus, 0) << shell.err;
        EXPECT_EQ(shell.out, text);
    }
    // Plain names stay as they are, easy to read.
    EXPECT_EQ(ShellQuoted("/shared/out.mp4.farm"), "/shared/out.mp4.farm");
}

} // namespace ornavel::cli::test
