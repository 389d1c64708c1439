/*
 * Checks the file that is written under a temporary name and gets its final name on Commit.
 * Leaving a scope without Commit stands for an abandoned write, and the folder's listing shows
 * what is left.
 */
#include "PendingFile.h"
#include "CliError.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ornavel::cli::test {

TEST(PendingFile, AppearsUnderItsNameOnlyWhenCommitted)
{
    ScratchFolder folder;
    {
        PendingFile file(folder / "a.txt");
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before Commit.
        std::ofstream(file.temporaryPath()) << "complete";
        EXPECT_EQ(folder.Names().size(), 1u);
        EXPECT_NE(folder.Names()[0], "a.txt");
        file.Commit();
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string> { "a.txt" });

    // Abandoned: the half-written file goes, the earlier one stays as it was.
    {
        // The final name already exists here, so this also shows that opening and abandoning a
        // replacement leaves it alone.
        PendingFile file(folder / "a.txt");
        std::ofstream(file.temporaryPath()) << "half";
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string> { "a.txt" });
    std::string text;
    std::ifstream(folder / "a.txt") >> text;
    EXPECT_EQ(text, "complete");
}

TEST(PendingFile, ItsTemporaryNamesAreKnownForWhatTheyAre)
{
    ScratchFolder folder;
    const std::string final = folder / "f_0007.exr";
    PendingFile file(final);
    const std::string temporary = std::filesystem::path(file.temporaryPath()).filename().string();
    EXPECT_TRUE(IsPendingNameOf(final, temporary)) << temporary;
    // Each misses by one thing: the final name itself, another extension, another frame, seven
    // letters instead of six, no leading dot, five letters.
    for (const char* other : { "f_0007.exr", ".f_0007.abcdef.png", ".f_0008.abcdef.exr",
             ".f_0007.abcdefg.exr", "xf_0007.abcdef.exr", ".f_0007.abcde.exr" })
        EXPECT_FALSE(IsPendingNameOf(final, other)) << other;
    EXPECT_TRUE(IsPendingNameOf(final, ".f_0007.Zq3x9A.exr"));
}

TEST(PendingFile, RefusesAFolderThatIsNotThere)
{
    ScratchFolder folder;
    try {
        PendingFile file(folder / "missing/a.png");
        FAIL() << "no error";
    } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what()).find("does not exist"), std::string::npos) << error.what();
    }
    // A path ending in a slash names no file, even though the folder exists.
    EXPECT_THROW(PendingFile(folder.path() + "/"), InputError);
}

} // namespace ornavel::cli::test
