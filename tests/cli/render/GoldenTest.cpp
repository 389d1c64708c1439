// Small renders of the committed input compared bit for bit with committed
// pictures under tests/golden/. To make them again on purpose (after a change
// that is meant to alter pixels), run `make golden`, which sets
// ORNAVEL_REGENERATE_GOLDEN=1, and look at every picture before committing.
#include "CommandLine.h"
#include "ImageFile.h"
#include "RenderJob.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace ornavel::cli::test {

namespace {
    struct GoldenCase {
        const char* file; // the golden picture's name, which also picks its format
        std::vector<std::string> options;
    };

    // gtest names a case by its picture rather than its bytes.
    void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.file; }

    const std::string kGoldenDir = ORNAVEL_GOLDEN_DIR;

    // The nine styles share one framing: a cell of 40 per cent, turned by 20
    // degrees, taken around the disc and the F of the input.
    GoldenCase Style(const char* file, const char* style)
    {
        return { file,
            { "--mirroring", style, "--depth", "8", "--size", "40", "--rotation", "20", "--center",
                "52,30" } };
    }

    const GoldenCase kCases[] = {
        Style("style1_unfold.png", "Unfold"),
        Style("style2_wheel.png", "Wheel"),
        Style("style3_fish_head.png", "Fish Head"),
        Style("style4_can_meas.png", "Can Meas"),
        Style("style5_flip_flop.png", "Flip Flop"),
        Style("style6_flower.png", "Flower"),
        Style("style7_dia_cross.png", "Dia Cross"),
        Style("style8_flipper.png", "Flipper"),
        Style("style9_starlish.png", "Starlish"),
        { "depth16_floating.png",
            { "--depth", "16", "--size", "25", "--rotation", "-35", "--floating", "--center", "50,28" } },
        { "float_wheel.exr",
            { "--depth", "float", "--mirroring", "Wheel", "--size", "40", "--rotation", "10" } },
        { "blur_line.png",
            { "--depth", "8", "--mirroring", "Fish Head", "--rotation", "0:0 1:30", "--shutter-angle",
                "180" } },
        { "blur_step.png",
            { "--depth", "8", "--mirroring", "Can Meas", "--size", "0:20 1:40", "--shutter-angle", "180" } },
        { "downsample2.png", { "--depth", "8", "--mirroring", "Dia Cross", "--downsample", "2" } },
        { "pixel_aspect2.png", { "--depth", "8", "--mirroring", "Flipper", "--pixel-aspect", "2/1" } },
        { "smart_roi.png", { "--depth", "8", "--mirroring", "Starlish", "--roi", "10,8,70,50" } },
        { "classic.png",
            { "--depth", "8", "--mirroring", "Flip Flop", "--protocol", "classic", "--rotation", "45" } },
    };

    void Render(const GoldenCase& c, const std::string& output)
    {
        std::vector<std::string> args = { "ornavel", "render", "-i", kGoldenDir + "/input.png", "-o", output,
            "--plugin", ORNAVEL_MODULE, "--quiet" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out;
        RunRender(std::get<RenderOptions>(ParseCommandLine(int(argv.size()), argv.data(), out).value()));
    }

    bool Regenerating()
    {
        const char* value = std::getenv("ORNAVEL_REGENERATE_GOLDEN");
        return value && std::string(value) == "1";
    }
} // namespace

class Golden : public ::testing::TestWithParam<GoldenCase> { };

TEST_P(Golden, MatchesBitForBit)
{
    const GoldenCase& c = GetParam();
    ScratchFolder folder;
    const std::string rendered = folder / c.file;
    Render(c, rendered);
    const std::string golden = kGoldenDir + "/" + c.file;
    if (Regenerating()) {
        std::filesystem::copy_file(rendered, golden, std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << golden;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing; see `make golden`";

    const FileImage expected = ReadImageFile(golden);
    const FileImage actual = ReadImageFile(rendered);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.depth(), expected.depth());
    EXPECT_TRUE(actual.samples == expected.samples) << c.file << " differs from its golden picture";
}

INSTANTIATE_TEST_SUITE_P(Renders, Golden, ::testing::ValuesIn(kCases), [](const auto& instance) {
    std::string name = std::filesystem::path(instance.param.file).stem().string();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

} // namespace ornavel::cli::test
