/*
 * Checks that pictures survive a trip to disk and back, and that unusable files are refused. A
 * small world is built at a chosen depth, written through a PendingFile and read again as a
 * FileImage, which FileToWorld brings back to that depth for an exact comparison. Other cases
 * write their input with OpenImageIO or plain stdio, so the reader is tested apart from the
 * writer.
 */
#include "ImageFile.h"
#include "CliError.h"
#include "RunProgram.h"
#include "WorldConversion.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

namespace ornavel::cli::test {

namespace {
    // A 3 x 2 world of the depth with distinct channels, half-transparent and
    // fully transparent pixels with colour under them.
    minihost::HostWorld SampleWorld(Depth depth)
    {
        FileImage file = MakeFileImage(3, 2, Depth::Bits16);
        // Six pixels of red, green, blue and alpha in row order. The third is full blue under
        // alpha 0 and the fifth keeps bright colour under alpha 100, so colour lost to a
        // multiplication by alpha would show.
        std::get<std::vector<uint16_t>>(file.samples) = { 65535, 0, 0, 65535, 0, 65535, 0, 32768, 0, 0, 65535,
            0, 1000, 2000, 3000, 65535, 40000, 50000, 60000, 100, 65535, 65535, 65535, 65535 };
        return FileToWorld(file, depth);
    }

    std::string FileDepthName(const std::string& path)
    {
        auto input = OIIO::ImageInput::open(path);
        return input ? input->spec_dimensions(0).format.c_str() : "unreadable";
    }
} // namespace

TEST(ImageFile, KeepsTheDepthAndStraightColourOnTheWayOutAndIn)
{
    struct Case {
        const char* name;
        Depth depth;
        const char* fileType;
    };
    const Case cases[] = { { "a.png", Depth::Bits8, "uint8" }, { "b.png", Depth::Bits16, "uint16" },
        { "c.tif", Depth::Bits16, "uint16" }, { "d.tif", Depth::Float, "float" },
        { "e.exr", Depth::Float, "float" },
        // Formats without the depth take the nearest they have.
        { "f.exr", Depth::Bits8, "float" }, { "g.png", Depth::Float, "uint16" } };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const minihost::HostWorld world = SampleWorld(c.depth);
        PendingFile file(folder / c.name);
        WriteImageFile(file, world);
        EXPECT_EQ(FileDepthName(folder / c.name), c.fileType);

        // Read back and brought to the world's depth, every channel is as
        // written: nothing associated, nothing lost.
        const FileImage read = ReadImageFile(folder / c.name);
        // The samples start as 16-bit values, so even the float world stored as uint16 in g.png
        // can come back exactly.
        EXPECT_TRUE(FileToWorld(read, c.depth).SamePixels(world));
    }
}

TEST(ImageFile, GreyAndAlphaFreeFilesBecomeOpaqueColour)
{
    ScratchFolder folder;
    const std::string path = folder / "grey.png";
    {
        auto output = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(output);
        ASSERT_TRUE(output->open(path, OIIO::ImageSpec(2, 1, 1, OIIO::TypeDesc::UINT8)));
        const uint8_t grey[2] = { 10, 200 };
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::UINT8, grey));
        output->close();
    }
    const FileImage image = ReadImageFile(path);
    EXPECT_EQ(image.depth(), Depth::Bits8);
    // Grey fills all three colours and alpha is set to full: 10 becomes 10, 10, 10, 255.
    EXPECT_EQ(std::get<std::vector<uint8_t>>(image.samples),
        (std::vector<uint8_t> { 10, 10, 10, 255, 200, 200, 200, 255 }));
}

TEST(ImageFile, NamesFilesItCannotUse)
{
    ScratchFolder folder;
    EXPECT_THROW(ReadImageFile(folder / "missing.png"), InputError);
    // The name promises a PNG but the content is text, so the extension alone must not decide.
    const std::string text = folder / "text.png";
    FILE* file = fopen(text.c_str(), "w");
    fputs("not an image", file);
    fclose(file);
    EXPECT_THROW(ReadImageFile(text), InputError);

    // The PendingFile is made outside the check, so the InputError has to come from
    // WriteImageFile.
    PendingFile unknown(folder / "a.unknownformat");
    EXPECT_THROW(WriteImageFile(unknown, SampleWorld(Depth::Bits8)), InputError);
}

} // namespace ornavel::cli::test
