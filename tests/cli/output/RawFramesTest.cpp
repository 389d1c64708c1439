// The raw frames the encoding ffmpeg takes are the world conversion's file
// samples, byte for byte, in RGBA or BGRA order or as planes, for worlds of
// every depth: a world of every channel value (and, at 16 bits and float,
// values past full and below zero) through the encoder threads and one band
// alone. ffmpeg's conversion of the planes to 4:4:4 YUV gives the bytes its
// conversion of packed samples gives, for every 16-bit value of each channel.
#include "RawFrames.h"
#include "RunProgram.h"
#include "VideoCodecs.h"
#include "WorldConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ornavel::cli::test {

namespace {
    // A world wide enough for the encoder threads, its channels sweeping
    // every value of the depth and beyond.
    minihost::HostWorld SweptWorld(Depth depth)
    {
        minihost::HostWorld world(517, 300, depth);
        minihost::VisitDepth(depth, [&](auto tag) {
            using Pixel = typename decltype(tag)::Type;
            using Channel = minihost::ChannelOf<Pixel>;
            uint32_t n = 0;
            for (int32_t y = 0; y < world.height(); ++y)
                for (int32_t x = 0; x < world.width(); ++x) {
                    Pixel& pixel = world.Row<Pixel>(y)[x];
                    Channel* channels[4] = { &pixel.alpha, &pixel.red, &pixel.green, &pixel.blue };
                    for (Channel* channel : channels) {
                        n = n * 1664525u + 1013904223u;
                        if constexpr (std::is_same_v<Channel, float>)
                            *channel = float(int32_t(n >> 16) - 4000) / 60000.0f;
                        else if constexpr (std::is_same_v<Channel, uint16_t>)
                            *channel = uint16_t((n >> 8) % 40000u);
                        else
                            *channel = uint8_t(n >> 24);
                    }
                }
        });
        return world;
    }
} // namespace

TEST(RawFrames, AreTheFileSamplesOfTheWorldInTheirOrder)
{
    struct Case {
        RawSamples samples;
        Depth fileDepth;
        bool bgra;
        bool planes = false;
    };
    const Case cases[] = { { RawSamples::Rgba8, Depth::Bits8, false },
        { RawSamples::Bgra8, Depth::Bits8, true }, { RawSamples::Rgba16, Depth::Bits16, false },
        { RawSamples::Gbra16Planes, Depth::Bits16, false, true } };
    for (const Depth depth : { Depth::Bits8, Depth::Bits16, Depth::Float }) {
        const minihost::HostWorld world = SweptWorld(depth);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(RawFormatName(c.samples)) + " from depth " + std::to_string(int(depth)));
            for (const auto& [first, rows] : { std::pair { 0, 300 }, std::pair { 7, 1 } }) {
                std::vector<uint8_t> raw;
                WorldToRaw(world, first, rows, c.samples, raw);
                const FileImage file = WorldToFile(world, c.fileDepth, first, rows);
                std::string expected = std::visit(
                    [](const auto& samples) {
                        return std::string(reinterpret_cast<const char*>(samples.data()),
                            samples.size() * sizeof(samples[0]));
                    },
                    file.samples);
                if (c.bgra)
                    for (size_t i = 0; i < expected.size(); i += 4)
                        std::swap(expected[i], expected[i + 2]);
                if (c.planes) {
                    // Sample k of pixel p (RGBA) goes to plane G, B, R, A.
                    const size_t pixels = expected.size() / 8;
                    const size_t plane[4] = { 2, 0, 1, 3 };
                    std::string planar(expected.size(), '\0');
                    for (size_t p = 0; p < pixels; ++p)
                        for (size_t k = 0; k < 4; ++k)
                            std::memcpy(&planar[(plane[k] * pixels + p) * 2], &expected[p * 8 + k * 2], 2);
                    expected = planar;
                }
                ASSERT_EQ(raw.size(), expected.size());
                EXPECT_EQ(std::memcmp(raw.data(), expected.data(), raw.size()), 0);
            }
        }
    }
}

TEST(RawFrames, PlanesConvertToTheStoredYuvAsPackedSamplesDo)
{
    // A float world holds every 16-bit file sample: a ramp of all of them on
    // each channel in turn, the others held, then pixels at random, in rows
    // of an odd width (the scaler's vector loops have a tail).
    constexpr int32_t kWidth = 509;
    constexpr uint32_t kValues = 65536;
    constexpr int32_t kHeight = int32_t((5 * kValues + kWidth - 1) / kWidth);
    minihost::HostWorld world(kWidth, kHeight, Depth::Float);
    uint32_t n = 1;
    for (uint32_t i = 0; i < uint32_t(kWidth * kHeight); ++i) {
        PixelFloat& pixel = world.Row<PixelFloat>(int32_t(i / kWidth))[i % kWidth];
        float* channels[4] = { &pixel.red, &pixel.green, &pixel.blue, &pixel.alpha };
        const float held[4] = { 0.25f, 0.75f, 0.5f, 1.0f };
        for (uint32_t k = 0; k < 4; ++k) {
            n = n * 1664525u + 1013904223u;
            const uint32_t value = i / kValues == k ? i % kValues : i / kValues == 4 ? n >> 16 : 0;
            *channels[k] = i / kValues < 4 && i / kValues != k ? held[k] : float(value) / 65535.0f;
        }
    }
    std::vector<uint8_t> packed;
    std::vector<uint8_t> planes;
    WorldToRaw(world, 0, kHeight, RawSamples::Rgba16, packed);
    WorldToRaw(world, 0, kHeight, RawSamples::Gbra16Planes, planes);
    {
        // The fixture does reach every value of each channel.
        std::vector<uint8_t> seen(4 * kValues);
        for (size_t i = 0; i < packed.size(); i += 2)
            seen[(i / 2 % 4) * kValues + (packed[i] | uint32_t(packed[i + 1]) << 8)] = 1;
        ASSERT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(4 * kValues));
    }

    ScratchFolder folder;
    const auto convert = [&](const std::vector<uint8_t>& frame, RawSamples samples,
                             const std::vector<std::string>& encoding) {
        {
            std::ofstream raw(folder / "in.raw", std::ios::binary);
            raw.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
        // The renderer's own filter and pixel format for the stored frames.
        std::vector<std::string> args = { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
            "rawvideo", "-pix_fmt", RawFormatName(samples), "-color_range", "pc", "-video_size",
            std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", folder / "in.raw" };
        for (const char* option : { "-vf", "-pix_fmt" }) {
            const auto at = std::find(encoding.begin(), encoding.end(), option);
            EXPECT_NE(at, encoding.end());
            if (at != encoding.end())
                args.insert(args.end(), { option, at[1] });
        }
        args.insert(args.end(), { "-f", "rawvideo", folder / "out.yuv" });
        const ProgramRun run = RunProgram("ffmpeg", args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::ifstream in(folder / "out.yuv", std::ios::binary);
        return std::string { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    };
    for (const auto& [matrix, range] :
        { std::pair { "bt709", "tv" }, std::pair { "bt709", "pc" }, std::pair { "bt2020nc", "tv" },
            std::pair { "smpte170m", "tv" }, std::pair { "smpte240m", "tv" }, std::pair { "fcc", "pc" } }) {
        SCOPED_TRACE(std::string(matrix) + " " + range);
        MovieColour colour;
        colour.matrix = matrix;
        colour.range = range;
        const VideoEncoding encoding
            = ChooseVideoEncoding("mov", { VideoCodec::ProRes, {}, "" }, Depth::Bits16, colour, false);
        ASSERT_TRUE(encoding.planarFrames);
        const std::string fromPacked = convert(packed, RawSamples::Rgba16, encoding.arguments);
        const std::string fromPlanes = convert(planes, RawSamples::Gbra16Planes, encoding.arguments);
        ASSERT_EQ(fromPacked.size(), size_t(kWidth) * kHeight * 4 * 2); // yuva444p10le
        EXPECT_TRUE(fromPlanes == fromPacked);
    }
}

} // namespace ornavel::cli::test
