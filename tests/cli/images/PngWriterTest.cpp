// The PNG files of rendered frames, compressed in bands on every core: each
// reads back, through the image library, as the samples of its world, and
// names the colour it is given in the chunks that say it.
#include "PngWriter.h"
#include "ImageFile.h"
#include "PngChunks.h"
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

TEST(PngWriter, ColourChunksNameTheColourBeforeThePixels)
{
    // A PQ file mastered on a 1000 cd/m2 display: cICP (BT.2020, PQ, RGB,
    // full range), mDCV (R, G, B and white in 0.00002, luminance in
    // 0.0001 cd/m2) and cLLi (0.0001 cd/m2). HLG without metadata gets
    // cICP alone; an untagged colour writes none.
    ImageColour pq { 9, 16, {} };
    pq.hdr.mastering = MasteringDisplay { { 34000, 16000 }, { 13250, 34500 }, { 7500, 3000 },
        { 15635, 16450 }, 10000000, 50 };
    pq.hdr.light = ContentLight { 1000, 400 };
    using Chunks = std::vector<std::pair<std::string, std::string>>;
    const std::string mdcv("\x84\xd0\x3e\x80\x33\xc2\x86\xc4\x1d\x4c\x0b\xb8\x3d\x13\x40\x42"
                           "\x00\x98\x96\x80\x00\x00\x00\x32",
        24);
    const std::string clli("\x00\x98\x96\x80\x00\x3d\x09\x00", 8);
    struct Case {
        const char* name;
        ImageColour colour;
        Chunks colourChunks;
    };
    const Case cases[] = {
        { "untagged", {}, {} },
        { "HLG", { 9, 18, {} }, { { "cICP", std::string("\x09\x12\x00\x01", 4) } } },
        { "PQ with HDR10 metadata", pq,
            { { "cICP", std::string("\x09\x10\x00\x01", 4) }, { "mDCV", mdcv }, { "cLLi", clli } } },
    };
    const minihost::HostWorld world = FileToWorld(NoisyImage(40, 30, Depth::Bits16), Depth::Bits16);
    const std::string untagged = EncodePng(world);
    const Chunks plain = PngChunksBesidesPixels(untagged);
    ASSERT_EQ(plain.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = EncodePng(world, c.colour);
        Chunks expected = c.colourChunks;
        expected.insert(expected.begin(), plain.front());
        expected.push_back(plain.back());
        EXPECT_EQ(PngChunksBesidesPixels(bytes), expected);
        // The pixels are the untagged file's: only the chunks after IHDR
        // (which ends at byte 33) are new.
        const size_t added = bytes.size() - untagged.size();
        EXPECT_EQ(bytes.substr(0, 33) + bytes.substr(33 + added), untagged);
        ScratchFolder folder;
        {
            PendingFile file(folder / "tagged.png");
            WritePngFile(file, world, c.colour);
        }
        EXPECT_TRUE(
            ReadImageFile(folder / "tagged.png").samples == WorldToFile(world, Depth::Bits16).samples);
    }
}

} // namespace ornavel::cli::test
