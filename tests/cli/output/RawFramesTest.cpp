// The raw frames the encoding ffmpeg takes are the world conversion's file
// samples, byte for byte, in RGBA or BGRA order, for worlds of every depth:
// a world of every channel value (and, at 16 bits and float, values past
// full and below zero) through the encoder threads and one band alone.
#include "RawFrames.h"
#include "WorldConversion.h"

#include <gtest/gtest.h>

#include <cstring>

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
    };
    const Case cases[] = { { RawSamples::Rgba8, Depth::Bits8, false },
        { RawSamples::Bgra8, Depth::Bits8, true }, { RawSamples::Rgba16, Depth::Bits16, false } };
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
                ASSERT_EQ(raw.size(), expected.size());
                EXPECT_EQ(std::memcmp(raw.data(), expected.data(), raw.size()), 0);
            }
        }
    }
}

} // namespace ornavel::cli::test
