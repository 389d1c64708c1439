// The PNG files of rendered frames, compressed in bands on every core: each
// reads back, through the image library, as the samples of its world.
#include "PngWriter.h"
#include "ImageFile.h"
#include "RunProgram.h"
#include "WorldConversion.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ornavel::cli::test {

namespace {
    // Samples that change at every pixel and channel, alpha included, so a
    // band joined in the wrong place or a row out of order shows.
    FileImage NoisyImage(int32_t width, int32_t height, Depth depth)
    {
        FileImage image = MakeFileImage(width, height, depth);
        uint32_t state = 12345;
        std::visit(
            [&](auto& samples) {
                for (auto& sample : samples) {
                    state = state * 1664525u + 1013904223u;
                    using Sample = std::decay_t<decltype(sample)>;
                    if constexpr (std::is_same_v<Sample, float>)
                        sample = float(state >> 8) / float(1 << 24);
                    else
                        sample = Sample(state >> (32 - 8 * sizeof(Sample)));
                }
            },
            image.samples);
        return image;
    }
} // namespace

TEST(PngWriter, FilesReadBackAsTheirWorldsSamples)
{
    struct Case {
        int32_t width, height;
        Depth depth; // of the world; the file holds 8 bits for 8, else 16
    };
    // Large ones are cut into many bands; the small ones are one band, one
    // row or one pixel.
    const Case cases[]
        = { { 1500, 700, Depth::Bits8 }, { 1100, 600, Depth::Bits16 }, { 900, 500, Depth::Float },
              { 7, 3, Depth::Bits8 }, { 1, 1, Depth::Bits16 }, { 5000, 1, Depth::Float } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at depth "
            + std::to_string(int(c.depth)));
        const minihost::HostWorld world = FileToWorld(NoisyImage(c.width, c.height, c.depth), c.depth);
        ScratchFolder folder;
        const std::string path = folder / "frame.PNG";
        ASSERT_TRUE(IsPngName(path));
        {
            PendingFile file(path);
            WritePngFile(file, world);
        }
        const FileImage read = ReadImageFile(path);
        const Depth fileDepth = c.depth == Depth::Bits8 ? Depth::Bits8 : Depth::Bits16;
        ASSERT_EQ(read.depth(), fileDepth);
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.height, c.height);
        EXPECT_TRUE(read.samples == WorldToFile(world, fileDepth).samples);
        EXPECT_EQ(folder.Names(), std::vector<std::string> { "frame.PNG" });
    }
    EXPECT_FALSE(IsPngName("frame.png.exr"));
    EXPECT_FALSE(IsPngName("png"));
}

} // namespace ornavel::cli::test
