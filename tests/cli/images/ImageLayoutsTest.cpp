// Pictures as files lay them out: scanlines or tiles, channels in any order
// and under layer names, grey, alpha where a reader reports it oddly,
// several images in one file, rows stored turned or mirrored. Each is read
// into the right red, green, blue and alpha, or refused with a reason.
#include "CliError.h"
#include "FrameSource.h"
#include "ImageFile.h"
#include "RenderInput.h"
#include "RunProgram.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

#include <sys/stat.h>

namespace ornavel::cli::test {

namespace {
    // Small enough that every role of Value stays within 0..255 before the division: red reaches
    // 190, green 220, blue 30, and alpha falls to 236. Neither side is a multiple of the 16-pixel
    // tiles used below.
    constexpr int kWidth = 20;
    constexpr int kHeight = 12;

    // The value every test file holds in a colour at a pixel, 0..1 and
    // exact in 8 bits: red, green, blue and alpha tell x and y apart.
    float Value(int role, int x, int y)
    {
        // At (3, 2) the roles give 30, 40, 5 and 252, each over 255. The default branch is alpha,
        // so a role of -1 must be handled by the caller, as WriteFile does.
        switch (role) {
        case 0:
            return float(x * 10) / 255.0f;
        case 1:
            return float(y * 20) / 255.0f;
        case 2:
            return float(x + y) / 255.0f;
        default:
            return float(255 - x) / 255.0f;
        }
    }

    // How a test file is made: its channel names (each one's role 0..3 =
    // R, G, B, A, -1 = something else, filled with 0.5), tiles, format.
    struct Layout {
        std::vector<std::string> names;
        // Runs parallel to names: names sets the channel count of the file and roles the number of
        // values written per pixel, so both need the same length or the pixel buffer no longer
        // fits the spec.
        std::vector<int> roles;
        // The side of a square tile; 0 writes scanlines.
        int tile = 0;
        OIIO::TypeDesc type = OIIO::TypeDesc::UINT8;
        // The index the spec reports as alpha, -1 for none. It is set apart from the names, so a
        // file can have a channel named A without it, as two-layers.exr does.
        int alphaChannel = -1;
        bool texture = false; // made into a mipmapped texture
    };

    void WriteFile(const std::string& path, const Layout& layout, int width = kWidth, int height = kHeight,
        int orientation = 1)
    {
        const int channels = int(layout.names.size());
        OIIO::ImageSpec spec(width, height, channels, layout.type);
        spec.channelnames = layout.names;
        spec.alpha_channel = layout.alphaChannel;
        if (layout.tile > 0) {
            spec.tile_width = layout.tile;
            spec.tile_height = layout.tile;
        }
        if (orientation != 1)
            spec.attribute("Orientation", orientation);
        // Row by row with the channels of a pixel side by side, which is the order write_image and
        // ImageBuf take from a plain pointer.
        std::vector<float> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int role : layout.roles)
                    pixels.push_back(role >= 0 ? Value(role, x, y) : 0.5f);
        // Declares the values as straight colour, so that a writer that honours it does not divide
        // them by alpha before storing them.
        spec.attribute("oiio:UnassociatedAlpha", 1);
        if (layout.texture) {
            // The buffer in memory holds floats whatever the file is to hold, so the source image
            // needs a spec of its own; the unchanged spec still carries the file's type and tile
            // size to make_texture.
            OIIO::ImageSpec floats = spec;
            floats.set_format(OIIO::TypeDesc::FLOAT);
            const OIIO::ImageBuf source(floats, pixels.data());
            // A failed ASSERT leaves only this helper, not the test that called it; the test then
            // goes on to read a file that may not be there.
            ASSERT_TRUE(
                OIIO::ImageBufAlgo::make_texture(OIIO::ImageBufAlgo::MakeTxTexture, source, path, spec));
            return;
        }
        auto output = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(output) << path;
        ASSERT_TRUE(output->open(path, spec)) << output->geterror();
        // FLOAT names the type of the memory, not of the file: OpenImageIO converts to
        // layout.type. The colour values are whole steps of 1/255, so they lose nothing in 8 bits.
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data())) << output->geterror();
        // Checked as well, because a writer may put out its last data only on closing.
        ASSERT_TRUE(output->close());
    }

    // The read image's sample at (x, y), channel c, as 0..1.
    float Sample(const FileImage& image, int x, int y, int c)
    {
        // A FileImage holds four samples per pixel whatever the file had. In a picture 20 wide,
        // alpha at (2, 1) is sample (20 + 2) * 4 + 3 = 91.
        const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 4 + size_t(c);
        // The vector's element type tells the depth, and with it the divisor; float samples are
        // returned as they are, without clamping.
        return std::visit(
            [&](const auto& samples) {
                using Kind = typename std::decay_t<decltype(samples)>::value_type;
                if constexpr (std::is_same_v<Kind, uint8_t>)
                    return float(samples[at]) / 255.0f;
                else if constexpr (std::is_same_v<Kind, uint16_t>)
                    return float(samples[at]) / 65535.0f;
                else
                    return float(samples[at]);
            },
            image.samples);
    }

    std::string Message(const std::function<void()>& read)
    {
        // Only an InputError becomes text. Any other exception passes through and fails the test,
        // and a read that succeeds gives "no error", which matches none of the expected messages.
        try {
            read();
        } catch (const InputError& error) {
            return error.what();
        }
        return "no error";
    }
} // namespace

TEST(ImageLayouts, ReadsEveryLayoutIntoTheRightColours)
{
    const OIIO::TypeDesc half = OIIO::TypeDesc::HALF;
    struct Case {
        const char* name;
        Layout layout;
        std::string layer;
        // Set when one grey channel has to show up in all of red, green and blue.
        bool grey;
        // When false, the picture must come back opaque.
        bool alpha;
    };
    // The roles tell which value each named channel was filled with, so a reader that went by
    // position would fail: two-layers.exr names its channels A, B, G, R, and the 0.5 of its spec
    // layer must not appear.
    const Case cases[] = {
        { "scanlines.tif", { { "R", "G", "B", "A" }, { 0, 1, 2, 3 }, 0, OIIO::TypeDesc::UINT8, 3 }, "", false,
            true },
        // Tiles that do not divide the picture: a partial column and row.
        { "tiled.tif", { { "R", "G", "B" }, { 0, 1, 2 }, 16 }, "", false, false },
        { "tiled.exr", { { "R", "G", "B", "A" }, { 0, 1, 2, 3 }, 16, half, 3 }, "", false, true },
        { "texture.tx", { { "R", "G", "B" }, { 0, 1, 2 }, 16, OIIO::TypeDesc::UINT8, -1, true }, "", false,
            false },
        // Depth before colour, and a layer of its own.
        { "depth-first.exr", { { "Z", "R", "G", "B" }, { -1, 0, 1, 2 }, 0, half }, "", false, false },
        { "layered.exr", { { "Z", "diffuse.R", "diffuse.G", "diffuse.B" }, { -1, 0, 1, 2 }, 0, half },
            "diffuse", false, false },
        { "two-layers.exr",
            { { "A", "B", "G", "R", "spec.B", "spec.G", "spec.R" }, { 3, 2, 1, 0, -1, -1, -1 }, 0, half }, "",
            false, true },
        { "grey-alpha.png", { { "Y", "A" }, { 0, 3 } }, "", true, true },
        // An opaque GIF: its reader reports alpha where no channel is.
        { "opaque.gif", { { "R", "G", "B" }, { 0, 1, 2 } }, "", false, false },
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / c.name, c.layout);
        const FileImage image = ReadImageFile(folder / c.name, { c.layer });
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    // The grey channel was written with role 0, so green and blue are compared
                    // with the red ramp too.
                    const int role = c.grey && channel < 3 ? 0 : channel;
                    const float expected = channel == 3 && !c.alpha ? 1.0f : Value(role, x, y);
                    // The tolerance is about half an 8-bit step: it lets the rounding of half
                    // floats pass but not a value that is off by 1/255. Counting gives one failure
                    // per file instead of up to 960.
                    wrong += std::abs(Sample(image, x, y, channel) - expected) > 1.0f / 512.0f;
                }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ImageLayouts, FootageSaysAlphaFromTheChannelsItReads)
{
    // Channel counts that look like alpha (four or more) without one, and a
    // layer's own alpha behind a depth channel.
    const OIIO::TypeDesc half = OIIO::TypeDesc::HALF;
    struct Case {
        const char* name;
        Layout layout;
        // Empty asks for the channels without a layer name.
        const char* layer;
        bool alpha;
    };
    const Case cases[] = {
        { "depth-first.exr", { { "Z", "R", "G", "B" }, { -1, 0, 1, 2 }, 0, half }, "", false },
        { "layered.exr", { { "Z", "diffuse.R", "diffuse.G", "diffuse.B" }, { -1, 0, 1, 2 }, 0, half },
            "diffuse", false },
        { "layered-alpha.exr",
            { { "Z", "diffuse.R", "diffuse.G", "diffuse.B", "diffuse.A" }, { -1, 0, 1, 2, 3 }, 0, half },
            "diffuse", true },
        { "colour-and-depth.tif", { { "R", "G", "B", "Z" }, { 0, 1, 2, -1 }, 0, OIIO::TypeDesc::UINT16 }, "",
            false },
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / c.name, c.layout);
        RenderOptions options;
        options.inputPath = folder / c.name;
        options.layer = c.layer;
        // The answer is taken from Info() without reading a frame, so it has to follow from the
        // channels chosen when the source is opened.
        EXPECT_EQ(OpenFrameSource(options)->Info().alpha, c.alpha);
    }

    // info reads the layer its hint names, as render does.
    const ProgramRun hinted = RunOrnavel({ "info", "-i", folder / "layered-alpha.exr" });
    // Colour exists only under diffuse here, so without a layer the program stops with a hint
    // rather than choosing one itself.
    EXPECT_EQ(hinted.exitStatus, 2);
    EXPECT_NE(hinted.err.find("pick one with --layer NAME"), std::string::npos) << hinted.err;
    const ProgramRun info = RunOrnavel({ "info", "-i", folder / "layered-alpha.exr", "--layer", "diffuse" });
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find(", with alpha"), std::string::npos) << info.out;
}

TEST(ImageLayouts, InfoListsTheLayersLayerCanName)
{
    // Plain colour beside two layers (and a depth channel that is none), and
    // a file of two parts, the second holding a layer of its own.
    ScratchFolder folder;
    const OIIO::TypeDesc half = OIIO::TypeDesc::HALF;
    WriteFile(folder / "layers.exr",
        { { "R", "G", "B", "diffuse.R", "diffuse.G", "diffuse.B", "specular.R", "specular.G", "specular.B",
              "depth.Z" },
            { 0, 1, 2, 0, 1, 2, 0, 1, 2, -1 }, 0, half });
    {
        // The first part keeps the default names R, G and B, so only the second one has a layer to
        // list.
        OIIO::ImageSpec parts[2] = { OIIO::ImageSpec(kWidth, kHeight, 3, half),
            OIIO::ImageSpec(kWidth, kHeight, 3, half) };
        parts[1].channelnames = { "beauty.R", "beauty.G", "beauty.B" };
        const std::string path = folder / "parts.exr";
        auto output = OIIO::ImageOutput::create(path);
        // A file of several parts is opened with the specs of all of them at once; the second is
        // reached with AppendSubimage only after the pixels of the first are written.
        ASSERT_TRUE(output && output->open(path, 2, parts)) << OIIO::geterror();
        const std::vector<float> pixels(size_t(kWidth * kHeight * 3), 0.5f);
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data())) << output->geterror();
        ASSERT_TRUE(output->open(path, parts[1], OIIO::ImageOutput::AppendSubimage)) << output->geterror();
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data())) << output->geterror();
        ASSERT_TRUE(output->close());
    }
    WriteFile(folder / "plain.tif", { { "R", "G", "B" }, { 0, 1, 2 }, 0, OIIO::TypeDesc::FLOAT });

    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* text; // the lines info writes of size and layers
        const char* json; // the layers in --json
    };
    // The texts are matched as parts of the output. For plain.tif the size line must be followed
    // directly by Aspect, which shows that no Layers line stands between them, and its empty JSON
    // text means that the key must be missing.
    const Case cases[] = {
        { "layers.exr", {},
            "Size        20x12, 32-bit float, no alpha\nLayers      diffuse, specular (--layer NAME reads one; this "
            "is the channels without a layer)\n",
            R"("layers": ["diffuse","specular"])" },
        { "layers.exr", { "--layer", "specular" },
            "Layers      diffuse, specular (--layer NAME reads one; this is layer specular)\n",
            R"("layers": ["diffuse","specular"])" },
        { "parts.exr", {}, "Layers      beauty (", R"("layers": ["beauty"])" },
        { "plain.tif", {}, "Size        20x12, 32-bit float, no alpha\nAspect", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args { "info", "-i", folder / c.name };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun text = RunOrnavel(args);
        EXPECT_EQ(text.exitStatus, 0) << text.err;
        EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
        // The same arguments run again, so the text and the JSON describe the same choice of
        // layer.
        args.push_back("--json");
        const ProgramRun json = RunOrnavel(args);
        EXPECT_EQ(json.exitStatus, 0) << json.err;
        // A missing key gives a null value, which dumps as "null" and so can be told from an empty
        // list.
        const auto layers = nlohmann::json::parse(json.out).value("layers", nlohmann::json());
        // The expected piece is wrapped in braces, parsed and dumped again, so spacing plays no
        // part in the comparison.
        EXPECT_EQ(layers.dump(), *c.json ? nlohmann::json::parse(std::string("{") + c.json + "}")["layers"].dump()
                                          : std::string("null"));
    }
}

TEST(ImageLayouts, SequenceFramesComeFromTheLayerAsked)
{
    // Every frame holds plain R, G, B and a "diffuse" layer of other values
    // that change with the frame: each frame read must be that frame's
    // diffuse layer, alpha included.
    ScratchFolder folder;
    // Starting at 7 tells the number in the file name apart from a position counted from 0.
    const int frames[] = { 7, 8, 9 };
    for (const int frame : frames) {
        OIIO::ImageSpec header(kWidth, kHeight, 7, OIIO::TypeDesc::HALF);
        header.channelnames = { "R", "G", "B", "diffuse.R", "diffuse.G", "diffuse.B", "diffuse.A" };
        std::vector<float> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // A flat 0.25 in the plain channels, which the diffuse ramps do not follow, so
                // reading the wrong channels gives many wrong samples.
                for (int role = 0; role < 3; ++role)
                    pixels.push_back(0.25f);
                // Scaling by the frame tells the files apart: alpha at x = 0 is 0.7, 0.8 and 0.9
                // for frames 7, 8 and 9, far more than the tolerance below.
                for (int role = 0; role < 4; ++role)
                    pixels.push_back(Value(role, x, y) * float(frame) / 10.0f);
            }
        const std::string path = folder / ("sh_" + std::to_string(frame) + ".exr");
        auto output = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(output->open(path, header)) << output->geterror();
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data())) << output->geterror();
        ASSERT_TRUE(output->close());
    }
    RenderOptions options;
    // The numbers are written without padding, so %d stands for the 7 in sh_7.exr.
    options.inputPath = folder / "sh_%d.exr";
    options.layer = "diffuse";
    const std::unique_ptr<FrameSource> source = OpenFrameSource(options);
    // Fatal, since the frame numbers below mean something only for a sequence.
    ASSERT_TRUE(source->Info().sequence);
    EXPECT_EQ(source->Info().firstFrame, 7);
    EXPECT_EQ(source->Info().frameCount, 3);
    EXPECT_TRUE(source->Info().alpha);
    for (const int frame : frames) {
        SCOPED_TRACE(frame);
        // Read takes the number in the file name, 7 to 9, not an index into the sequence.
        const minihost::HostWorld world = source->Read(frame, Depth::Float);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const PixelFloat& p = world.At<PixelFloat>(x, y);
                // Picked by name into role order, so the comparison does not depend on how
                // PixelFloat lays out its members.
                const float got[] = { p.red, p.green, p.blue, p.alpha };
                // The expected values are exactly those stored, neither multiplied nor divided by
                // alpha.
                for (int role = 0; role < 4; ++role)
                    wrong += std::abs(got[role] - Value(role, x, y) * float(frame) / 10.0f) > 1.0f / 512.0f;
            }
        EXPECT_EQ(wrong, 0);
    }

    // Without the layer the sequence is read from its plain channels.
    options.layer.clear();
    // The only alpha in these files is diffuse.A, so it must not count once the plain channels are
    // read.
    EXPECT_FALSE(OpenFrameSource(options)->Info().alpha);
}

TEST(ImageLayouts, RefusesWhatItCannotReadAsOnePicture)
{
    ScratchFolder folder;
    const OIIO::TypeDesc half = OIIO::TypeDesc::HALF;
    WriteFile(folder / "red-green.exr", { { "R", "G" }, { 0, 1 }, 0, half });
    WriteFile(
        folder / "layered.exr", { { "Z", "diffuse.R", "diffuse.G", "diffuse.B" }, { -1, 0, 1, 2 }, 0, half });
    WriteFile(folder / "depth.exr", { { "Z" }, { -1 }, 0, half });
    // Two pages, and two frames.
    for (const char* name : { "pages.tif", "animated.gif" }) {
        auto output = OIIO::ImageOutput::create(folder / name);
        ASSERT_TRUE(output);
        const OIIO::ImageSpec specs[2] = { OIIO::ImageSpec(4, 4, 3, OIIO::TypeDesc::UINT8),
            OIIO::ImageSpec(4, 4, 3, OIIO::TypeDesc::UINT8) };
        // One 4 x 4 picture of three channels is 48 bytes; both images use the same pixels, as
        // only their number matters.
        const std::vector<uint8_t> pixels(48, 100);
        ASSERT_TRUE(output->open(folder / name, 2, specs)) << output->geterror();
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::UINT8, pixels.data()));
        // Appending has to follow the writing of the first image, and the spec repeats the one
        // announced for it in the first open.
        ASSERT_TRUE(output->open(folder / name, specs[1], OIIO::ImageOutput::AppendSubimage));
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::UINT8, pixels.data()));
        ASSERT_TRUE(output->close());
    }
    struct Case {
        const char* name;
        const char* layer;
        const char* message;
    };
    // layered.exr appears twice: with no layer asked the message must offer the ones it has, and
    // with an unknown one it must repeat the name asked for.
    const Case cases[] = {
        { "red-green.exr", "", "only some of the red, green and blue channels (its channels: R, G)" },
        { "layered.exr", "", "its layers: diffuse (pick one with --layer NAME)" },
        { "layered.exr", "specular", "in layer \"specular\"" },
        { "depth.exr", "", "no red, green and blue channels and no grey (Y) channel (its channels: Z)" },
        { "pages.tif", "", "holds more than one image" },
        { "animated.gif", "", "holds more than one image" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.layer);
        const std::string message = Message([&] { ReadImageFile(folder / c.name, { c.layer }); });
        // Besides the reason, the message has to name the file by its full path.
        EXPECT_NE(message.find(folder / c.name), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(ImageLayouts, TurnsEveryExifOrientationUpright)
{
    // A 3 x 2 picture stored in each orientation: read, it always shows the
    // same upright picture, whose pixels are numbered 0 1 2 / 3 4 5.
    // stored[o] lists, for each stored pixel in row order, its upright number.
    const std::vector<std::vector<int>> stored {
        {}, { 0, 1, 2, 3, 4, 5 }, // 1: as stored
        { 2, 1, 0, 5, 4, 3 }, // 2: mirrored left to right
        { 5, 4, 3, 2, 1, 0 }, // 3: half turn
        { 3, 4, 5, 0, 1, 2 }, // 4: mirrored top to bottom
        { 0, 3, 1, 4, 2, 5 }, // 5: transposed, stored 2 wide and 3 high
        { 2, 5, 1, 4, 0, 3 }, // 6: stored a quarter turn anticlockwise
        { 5, 2, 4, 1, 3, 0 }, // 7: transverse
        { 3, 0, 4, 1, 5, 2 }, // 8: stored a quarter turn clockwise
    };
    ScratchFolder folder;
    // Orientations count from 1, so the empty first entry of stored lets them serve as the index
    // directly.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        // Orientations 5 to 8 swap rows and columns, so the stored picture is 2 wide and 3 high.
        // For 6 its rows are 2 5, 1 4 and 0 3; turned clockwise, the left column read from the
        // bottom up becomes the top row 0 1 2.
        const bool quarter = orientation >= 5;
        const int width = quarter ? 2 : 3;
        const int height = quarter ? 3 : 2;
        const std::string path = folder / ("turned" + std::to_string(orientation) + ".tif");
        OIIO::ImageSpec spec(width, height, 1, OIIO::TypeDesc::UINT8);
        spec.attribute("Orientation", orientation);
        std::vector<uint8_t> pixels;
        // Steps of 40 keep the six numbers apart and within a byte, the highest being 5 * 40 =
        // 200.
        for (int number : stored[size_t(orientation)])
            pixels.push_back(uint8_t(number * 40));
        auto output = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(output->open(path, spec));
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::UINT8, pixels.data()));
        ASSERT_TRUE(output->close());

        const FileImage image = ReadImageFile(path);
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        // Keeps the value found in the file even though the pixels are already upright; it must
        // not be applied a second time.
        EXPECT_EQ(image.orientation, orientation);
        const auto& samples = std::get<std::vector<uint8_t>>(image.samples);
        // One grey channel was stored, so the first of each pixel's four samples is enough:
        // upright pixel 5 is sample 20 and must be 200.
        for (int number = 0; number < 6; ++number)
            EXPECT_EQ(samples[size_t(number) * 4], number * 40) << "upright pixel " << number;
    }

    // info says what was done.
    const ProgramRun info = RunOrnavel({ "info", "-i", folder / "turned6.tif" });
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    // The file is stored 2 wide and 3 high, so 3x2 is the size after turning.
    EXPECT_NE(info.out.find("Size        3x2"), std::string::npos) << info.out;
    EXPECT_NE(
        info.out.find("Note        turned upright by its EXIF orientation 6: the stored picture is turned a "
                      "quarter turn clockwise for display"),
        std::string::npos)
        << info.out;
}

TEST(ImageLayouts, InputsThatAreNoPictureFileAreNamedForWhatTheyAre)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "folder.png");
    // Nothing ever writes to this pipe, so opening it for reading in the usual way would block;
    // the program has to look at the kind of file first or the test hangs.
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    // A link may point to a name that does not exist yet; the second link closes the loop.
    std::filesystem::create_symlink(folder / "loop-b.png", folder / "loop-a.png");
    std::filesystem::create_symlink(folder / "loop-a.png", folder / "loop-b.png");
    struct Case {
        std::string input;
        const char* message;
    };
    const Case cases[] = {
        { folder / "missing.png", "no such file" },
        { folder / "folder.png", "it is a folder" },
        { folder / "pipe.png",
            "it is a named pipe (FIFO), not a picture file; a movie written into it is read as standard "
            "input: -i - < FIFO" },
        { "/dev/zero", "it is a device" },
        { folder / "loop-a.png", "its symbolic links form a loop" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ProgramRun run = RunOrnavel({ "render", "-i", c.input, "-o", folder / "out.png" });
        EXPECT_EQ(run.exitStatus, 2);
        // Exactly one line, so no later step adds a message of its own to the reason.
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("\"" + c.input + "\": " + c.message), std::string::npos) << run.err;
    }
    // Every case names the same output, so one check after the loop shows that no refused render
    // left a file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

} // namespace ornavel::cli::test
