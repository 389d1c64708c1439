/*
 * Pins how ClassifyOutput sorts an output name into image, sequence or movie, and how FramePath
 * then turns a sequence's name and a frame number into a path.
 */
#include "OutputName.h"
#include "CliError.h"

#include <gtest/gtest.h>

namespace ornavel::cli::test {

TEST(OutputName, ImagesSequencesAndMovies)
{
    EXPECT_EQ(ClassifyOutput("out/still.png").kind, OutputKind::Image);
    // A frame number place in a folder name is only text.
    EXPECT_EQ(ClassifyOutput("take#2/still.png").kind, OutputKind::Image);

    const OutputName movie = ClassifyOutput("out/clip.MOV");
    EXPECT_EQ(movie.kind, OutputKind::Movie);
    EXPECT_EQ(movie.container, "mov");
    EXPECT_EQ(ClassifyOutput("clip.webm").container, "webm");
    // The movie extension outweighs the frame number place, which would make a .png name a
    // sequence.
    EXPECT_EQ(ClassifyOutput("clip_%04d.mp4").kind, OutputKind::Movie);

    struct Case {
        const char* name;
        int32_t frame;
        const char* path;
    };
    // A width is a minimum, so 123 under %02d keeps its three digits; one # pads to four, a longer
    // run to its own length.
    const Case cases[] = { { "f_%04d.png", 7, "f_0007.png" }, { "f_%d.png", 7, "f_7.png" },
        { "f_%02d.png", 123, "f_123.png" }, { "f.#.exr", 12, "f.0012.exr" }, { "f.##.exr", 3, "f.03.exr" },
        { "take%1/f######.tif", 42, "take%1/f000042.tif" } };
    for (const Case& c : cases) {
        const OutputName name = ClassifyOutput(c.name);
        ASSERT_EQ(name.kind, OutputKind::Sequence) << c.name;
        EXPECT_EQ(FramePath(name, c.frame), c.path);
    }
}

TEST(OutputName, OnePlaceForTheFrameNumber)
{
    // Two places are refused even when spelled differently.
    EXPECT_THROW(ClassifyOutput("f_%04d_#.png"), InputError);
    EXPECT_THROW(ClassifyOutput("f_%d%d.png"), InputError);
}

} // namespace ornavel::cli::test
