#include "ImageFile.h"

#include "CliError.h"
#include "LibraryChatter.h"
#include "MemoryBudget.h"
#include "OneLine.h"
#include "WorldConversion.h"

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <memory>

namespace ornavel::cli {

namespace {
    [[noreturn]] void CannotRead(const std::string& path, const std::string& reason)
    {
        throw InputError("cannot read the input image \"" + path + "\": " + OneLine(reason));
    }

    OIIO::TypeDesc TypeOf(Depth depth)
    {
        switch (depth) {
        case Depth::Bits8:
            return OIIO::TypeDesc::UINT8;
        case Depth::Bits16:
            return OIIO::TypeDesc::UINT16;
        case Depth::Float:
            break;
        }
        return OIIO::TypeDesc::FLOAT;
    }

    Depth DepthOf(OIIO::TypeDesc type)
    {
        if (type == OIIO::TypeDesc::UINT8)
            return Depth::Bits8;
        if (type == OIIO::TypeDesc::UINT16)
            return Depth::Bits16;
        return Depth::Float;
    }

    // The file depths to try for a world, best first: its own, then the one
    // that loses least.
    std::vector<Depth> PreferredFileDepths(Depth worldDepth)
    {
        switch (worldDepth) {
        case Depth::Bits8:
            return { Depth::Bits8, Depth::Float, Depth::Bits16 };
        case Depth::Bits16:
            return { Depth::Bits16, Depth::Float, Depth::Bits8 };
        case Depth::Float:
            break;
        }
        return { Depth::Float, Depth::Bits16, Depth::Bits8 };
    }

    // Spreads the file's channels into red, green, blue, alpha.
    template <typename Sample>
    std::vector<Sample> ToRgba(
        const std::vector<Sample>& in, int channels, int alphaChannel, size_t pixels, Sample fullAlpha)
    {
        std::vector<Sample> out(pixels * 4);
        const bool grey = channels < 3;
        if (alphaChannel < 0 && channels == 2)
            alphaChannel = 1; // grey and alpha
        for (size_t i = 0; i < pixels; ++i) {
            const Sample* p = &in[i * size_t(channels)];
            Sample* q = &out[i * 4];
            q[0] = p[0];
            q[1] = grey ? p[0] : p[1];
            q[2] = grey ? p[0] : p[2];
            q[3] = alphaChannel >= 0 ? p[alphaChannel] : fullAlpha;
        }
        return out;
    }

    template <typename Sample>
    FileImage ReadSamples(OIIO::ImageInput& input, const std::string& path, Sample fullAlpha)
    {
        const OIIO::ImageSpec& header = input.spec();
        const size_t pixels = size_t(header.width) * size_t(header.height);
        std::vector<Sample> samples(pixels * size_t(header.nchannels));
        const OIIO::TypeDesc type = OIIO::BaseTypeFromC<Sample>::value;
        if (!input.read_image(0, 0, 0, header.nchannels, type, samples.data()))
            CannotRead(path, input.geterror());
        FileImage image;
        image.width = header.width;
        image.height = header.height;
        image.samples = ToRgba(samples, header.nchannels, header.alpha_channel, pixels, fullAlpha);
        return image;
    }

    // Drops alpha for formats that cannot hold it.
    template <typename Sample> std::vector<Sample> ToRgb(const std::vector<Sample>& rgba)
    {
        std::vector<Sample> rgb;
        rgb.reserve(rgba.size() / 4 * 3);
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), { rgba[i], rgba[i + 1], rgba[i + 2] });
        return rgb;
    }

    [[noreturn]] void CannotWrite(const PendingFile& file, const std::string& reason)
    {
        throw InputError("cannot write \"" + file.finalPath() + "\": " + OneLine(reason));
    }
} // namespace

namespace {
    size_t SampleSize(Depth depth)
    {
        switch (depth) {
        case Depth::Bits8:
            return 1;
        case Depth::Bits16:
            return 2;
        case Depth::Float:
            break;
        }
        return 4;
    }

    FileImage ReadOpenedImage(OIIO::ImageInput& input, const std::string& path)
    {
        const OIIO::ImageSpec& header = input.spec();
        if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0)
            CannotRead(path, "it holds no pixels");
        // The samples as read and again spread to four channels, then the
        // input and output worlds at up to 16 bytes a pixel: an image that
        // cannot fit is refused before any of it is allocated.
        const Depth depth = DepthOf(header.format);
        const double pixels = double(header.width) * double(header.height);
        RequireMemory("the input image \"" + path + "\"",
            std::to_string(header.width) + "x" + std::to_string(header.height),
            pixels * (double(header.nchannels + 4) * double(SampleSize(depth)) + 2.0 * 16.0));
        switch (depth) {
        case Depth::Bits8:
            return ReadSamples<uint8_t>(input, path, 255);
        case Depth::Bits16:
            return ReadSamples<uint16_t>(input, path, 65535);
        case Depth::Float:
            break;
        }
        return ReadSamples<float>(input, path, 1.0f);
    }
} // namespace

FileImage ReadImageFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw InputError("cannot read the input image \"" + path + "\": no such file");
    FileImage image;
    WithoutLibraryChatter([&] {
        // Files hold straight colour: keep it so rather than let the reader
        // associate alpha.
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        auto input = OIIO::ImageInput::open(path, &config);
        if (!input)
            CannotRead(path, OIIO::geterror());
        image = ReadOpenedImage(*input, path);
    });
    return image;
}

namespace {
    void WriteWorld(PendingFile& file, const minihost::HostWorld& world)
    {
        // The format is chosen by the final name; the pixels go to the temporary one.
        auto output = OIIO::ImageOutput::create(file.finalPath());
        if (!output)
            CannotWrite(file, "no image format is known for this name (" + OIIO::geterror() + ")");
        const bool alpha = output->supports("alpha");
        const auto headerFor = [&](Depth depth, int32_t width, int32_t height) {
            OIIO::ImageSpec header(width, height, alpha ? 4 : 3, TypeOf(depth));
            header.alpha_channel = alpha ? 3 : -1;
            header.attribute("oiio:UnassociatedAlpha", 1);
            return header;
        };

        // Ask for each depth in turn with a one-pixel probe; a format that cannot
        // hold a depth answers with another. Keep the first it takes as asked,
        // else what it gave first.
        std::optional<Depth> chosen;
        for (Depth depth : PreferredFileDepths(world.depth())) {
            if (!output->open(file.temporaryPath(), headerFor(depth, 1, 1)))
                CannotWrite(file, output->geterror());
            const Depth given = DepthOf(output->spec().format);
            // A complete pixel, so that the probe file is closed cleanly.
            const float probe[4] = {};
            output->write_image(OIIO::TypeDesc::FLOAT, probe);
            output->close();
            if (!chosen)
                chosen = given;
            if (given == depth) {
                chosen = depth;
                break;
            }
        }

        if (!output->open(file.temporaryPath(), headerFor(*chosen, world.width(), world.height())))
            CannotWrite(file, output->geterror());
        const FileImage image = WorldToFile(world, *chosen);
        const bool written = std::visit(
            [&](const auto& samples) {
                using Sample = typename std::decay_t<decltype(samples)>::value_type;
                const OIIO::TypeDesc type = OIIO::BaseTypeFromC<Sample>::value;
                return alpha ? output->write_image(type, samples.data())
                             : output->write_image(type, ToRgb(samples).data());
            },
            image.samples);
        if (!written || !output->close())
            CannotWrite(file, output->geterror());
        file.Commit();
    }
} // namespace

void WriteImageFile(PendingFile& file, const minihost::HostWorld& world)
{
    WithoutLibraryChatter([&] { WriteWorld(file, world); });
}

} // namespace ornavel::cli
