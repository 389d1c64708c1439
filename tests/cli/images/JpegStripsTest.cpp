// A large picture's JPEG is encoded in strips on several cores and joined:
// it must decode to the very pixels of the same picture encoded whole, at
// sizes whose strips end in part-filled block rows and columns.
#include "JpegStrips.h"
#include "ImageFile.h"
#include "ImageLibrary.h"
#include "RunProgram.h"
#include "TestPattern.h"
#include "WorldConversion.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ornavel::cli::test {

namespace {
    FileImage Decoded(const ScratchFolder& folder, const std::string& jpeg, const std::string& name)
    {
        std::ofstream(folder / name, std::ios::binary) << jpeg;
        return ReadImageFile(folder / name, {});
    }
} // namespace

TEST(JpegStrips, DecodeAsThePictureEncodedWhole)
{
    ScratchFolder folder;
    const struct {
        int32_t width, height;
    } sizes[] = { { 3840, 2160 }, { 2003, 1501 }, { 1200, 1900 } };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const minihost::HostWorld world = FileToWorld(MakeTestPattern(size.width, size.height), Depth::Bits8);
        ASSERT_GT(JpegStripRows(size.width, size.height, 8), 0);
        const std::string striped = EncodeDisplayJpeg(world, 90);
        std::string whole;
        const WorldBands bands = [&world](Depth depth, int32_t first, int32_t rows) {
            return WorldToFile(world, depth, first, rows);
        };
        ASSERT_EQ(ImageLibrary().encodeJpeg({ size.width, size.height, Depth::Bits8 }, bands, 90, whole).kind,
            FailureKind::None);
        EXPECT_NE(striped, whole); // it was striped: restart markers
        const FileImage a = Decoded(folder, striped, "striped.jpg");
        const FileImage b = Decoded(folder, whole, "whole.jpg");
        EXPECT_EQ(a.width, size.width);
        EXPECT_EQ(a.height, size.height);
        EXPECT_TRUE(a.samples == b.samples);
    }
    EXPECT_EQ(JpegStripRows(640, 480, 8), 0);
    EXPECT_EQ(JpegStripRows(3840, 2160, 1), 0);
    EXPECT_THROW(JoinJpegStrips({ "not a jpeg" }, 16, 16, 16), std::runtime_error);
}

} // namespace ornavel::cli::test
