// The renderer's own RGB to 4:2:0 conversion for the YUV encoders: the
// BT.709 limited-range values of the primaries, the black edge of odd
// sizes, and agreement with ffmpeg's exact-rounding scaler on a picture for
// each matrix and range a movie is written with.
#include "YuvFrames.h"
#include "RunProgram.h"
#include "WorldConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ornavel::cli::test {

namespace {
    minihost::HostWorld FlatWorld(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue)
    {
        FileImage image = MakeFileImage(width, height, Depth::Bits8);
        auto& samples = std::get<std::vector<uint8_t>>(image.samples);
        for (size_t i = 0; i < samples.size(); i += 4) {
            samples[i] = red;
            samples[i + 1] = green;
            samples[i + 2] = blue;
            samples[i + 3] = 255;
        }
        return FileToWorld(image, Depth::Bits8);
    }
} // namespace

TEST(YuvFrames, PrimariesTakeTheirBt709LimitedRangeValues)
{
    struct Case {
        uint8_t red, green, blue;
        uint8_t y, cb, cr;
    };
    const Case cases[] = {
        { 0, 0, 0, 16, 128, 128 },
        { 255, 255, 255, 235, 128, 128 },
        { 255, 0, 0, 63, 102, 240 },
        { 0, 255, 0, 173, 42, 26 },
        { 0, 0, 255, 32, 240, 118 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue));
        std::vector<uint8_t> frame;
        WorldToYuv420(FlatWorld(4, 2, c.red, c.green, c.blue), frame);
        ASSERT_EQ(frame.size(), 8u + 2u + 2u);
        EXPECT_EQ(frame[0], c.y);
        EXPECT_EQ(frame[7], c.y);
        EXPECT_EQ(frame[8], c.cb);
        EXPECT_EQ(frame[10], c.cr);
    }
    // 16-bit and float worlds reach the same values through their 8-bit
    // samples.
    for (const Depth depth : { Depth::Bits16, Depth::Float }) {
        std::vector<uint8_t> eight, deep;
        const minihost::HostWorld world = FlatWorld(2, 2, 51, 102, 204);
        WorldToYuv420(world, eight);
        WorldToYuv420(FileToWorld(WorldToFile(world, Depth::Bits8), depth), deep);
        EXPECT_EQ(deep, eight);
    }
}

TEST(YuvFrames, AnOddSizeGetsABlackEdge)
{
    std::vector<uint8_t> frame;
    WorldToYuv420(FlatWorld(3, 3, 255, 255, 255), frame);
    ASSERT_EQ(frame.size(), 16u + 4u + 4u);
    const std::vector<uint8_t> luma(frame.begin(), frame.begin() + 16);
    EXPECT_EQ(luma,
        (std::vector<uint8_t> { 235, 235, 235, 16, 235, 235, 235, 16, 235, 235, 235, 16, 16, 16, 16, 16 }));
    // Chroma of white and black mixed is still neutral.
    for (size_t i = 16; i < frame.size(); ++i)
        EXPECT_EQ(frame[i], 128) << i;
}

TEST(YuvFrames, AgreesWithFfmpegsExactScalerOnAPicture)
{
    // Gentle gradients in every channel: where the two place chroma (a
    // fraction of a pixel apart) changes it by less than a code value.
    constexpr int32_t kWidth = 256, kHeight = 128;
    FileImage image = MakeFileImage(kWidth, kHeight, Depth::Bits8);
    auto& samples = std::get<std::vector<uint8_t>>(image.samples);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* pixel = &samples[(size_t(y) * kWidth + size_t(x)) * 4];
            pixel[0] = uint8_t(x);
            pixel[1] = uint8_t(255 - 2 * y);
            pixel[2] = uint8_t((x + 2 * y) / 3);
            pixel[3] = 255;
        }
    struct Case {
        const char* scale; // the scaler's names of the matrix and range
        const char* range;
        YuvMatrix matrix;
    };
    const Case cases[] = {
        { "bt709", "tv", {} },
        { "bt2020", "tv", { 0.2627, 0.0593, false } },
        { "bt2020", "pc", { 0.2627, 0.0593, true } },
        { "bt601", "tv", { 0.299, 0.114, false } },
    };
    ScratchFolder folder;
    {
        std::ofstream raw(folder / "in.rgba", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " " + c.range);
        std::vector<uint8_t> ours;
        WorldToYuv420(FileToWorld(image, Depth::Bits8), ours, c.matrix);
        const ProgramRun run = RunProgram("ffmpeg",
            { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
                "-color_range", "pc", "-video_size", "256x128", "-i", folder / "in.rgba", "-vf",
                std::string("scale=out_color_matrix=") + c.scale + ":out_range=" + c.range
                    + ":flags=bicubic+accurate_rnd+full_chroma_int,format=yuv420p",
                "-f", "rawvideo", folder / "out.yuv" });
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::ifstream in(folder / "out.yuv", std::ios::binary);
        const std::vector<uint8_t> theirs { std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>() };
        ASSERT_EQ(theirs.size(), ours.size());
        const size_t lumaBytes = size_t(kWidth) * kHeight;
        int worstLuma = 0, worstChroma = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            // The scaler's chroma at the frame's edges comes from a filter that
            // reaches past them; the inside is compared.
            const bool edge = i >= lumaBytes
                && ((i - lumaBytes) % (kWidth / 2) == 0 || (i - lumaBytes) % (kWidth / 2) == kWidth / 2 - 1);
            const int difference = std::abs(int(ours[i]) - int(theirs[i]));
            if (i < lumaBytes)
                worstLuma = std::max(worstLuma, difference);
            else if (!edge)
                worstChroma = std::max(worstChroma, difference);
        }
        EXPECT_LE(worstLuma, 1);
        EXPECT_LE(worstChroma, 1);
    }
}

} // namespace ornavel::cli::test
