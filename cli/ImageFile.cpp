#include "ImageFile.h"

#include "CliError.h"
#include "ImageBands.h"
#include "LibraryChatter.h"
#include "MemoryBudget.h"
#include "OneLine.h"
#include "WorldConversion.h"

#include <OpenImageIO/imageio.h>

#include <OpenImageIO/filesystem.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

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

    template <typename Sample>
    FileImage ReadSamples(OIIO::ImageInput& input, const std::string& path, Sample fullAlpha)
    {
        const OIIO::ImageSpec header = input.spec_dimensions(0);
        std::vector<Sample> samples;
        if (!ReadRgbaInBands(input, fullAlpha, samples))
            CannotRead(path, input.geterror());
        FileImage image;
        image.width = header.width;
        image.height = header.height;
        image.samples = std::move(samples);
        return image;
    }

    // The sample format a written file holds, as its reader sees it
    // (unknown when it cannot be read back).
    OIIO::TypeDesc StoredFormat(const std::string& path)
    {
        auto input = OIIO::ImageInput::open(path);
        return input ? input->spec_dimensions(0).format : OIIO::TypeDesc::UNKNOWN;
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
        const OIIO::ImageSpec header = input.spec_dimensions(0);
        if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0)
            CannotRead(path, "it holds no pixels");
        // The samples spread to four channels (read a band at a time), then
        // the input and output worlds at up to 16 bytes a pixel: an image that
        // cannot fit is refused before any of it is allocated.
        const Depth depth = DepthOf(header.format);
        const double pixels = double(header.width) * double(header.height);
        RequireMemory("the input image \"" + path + "\"",
            std::to_string(header.width) + "x" + std::to_string(header.height),
            pixels * (4.0 * double(SampleSize(depth)) + 2.0 * 16.0));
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
    // Where an image is written: a pending file, or bytes in memory. Open
    // starts the output on it afresh; Stored reads back the sample format
    // of what was written.
    struct Destination {
        std::function<bool(OIIO::ImageOutput&, const OIIO::ImageSpec&)> open;
        std::function<OIIO::TypeDesc()> stored;
        std::function<void(const std::string&)> fail; // throws
    };

    void WriteWorld(const std::string& formatName, const minihost::HostWorld& world, const Destination& to)
    {
        // The format is chosen by the final name.
        auto output = OIIO::ImageOutput::create(formatName);
        if (!output)
            to.fail("no image format is known for this name (" + OIIO::geterror() + ")");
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
            if (!to.open(*output, headerFor(depth, 1, 1)))
                to.fail(output->geterror());
            // A complete pixel, so that the probe file is closed cleanly; the
            // depth the format gave is the one the probe file holds.
            const float probe[4] = {};
            output->write_image(OIIO::TypeDesc::FLOAT, probe);
            output->close();
            const Depth given = DepthOf(to.stored());
            if (!chosen)
                chosen = given;
            if (given == depth) {
                chosen = depth;
                break;
            }
        }

        if (!to.open(*output, headerFor(*chosen, world.width(), world.height())))
            to.fail(output->geterror());
        if (!WriteWorldInBands(*output, world, *chosen, alpha) || !output->close())
            to.fail(output->geterror());
    }

    void WriteWorld(PendingFile& file, const minihost::HostWorld& world)
    {
        const Destination to {
            [&](OIIO::ImageOutput& output, const OIIO::ImageSpec& header) {
                return output.open(file.temporaryPath(), header);
            },
            [&] { return StoredFormat(file.temporaryPath()); },
            [&](const std::string& reason) { CannotWrite(file, reason); },
        };
        WriteWorld(file.finalPath(), world, to);
        file.Commit();
    }

    // An image output writing into bytes, as OpenImageIO's writers take it.
    class MemoryOutput {
    public:
        bool Open(OIIO::ImageOutput& output, const std::string& name, const OIIO::ImageSpec& header)
        {
            bytes_.clear();
            proxy_ = std::make_unique<OIIO::Filesystem::IOVecOutput>(bytes_);
            output.set_ioproxy(proxy_.get());
            return output.open(name, header);
        }
        OIIO::TypeDesc Stored(const std::string& name)
        {
            OIIO::Filesystem::IOMemReader reader(bytes_.data(), bytes_.size());
            auto input = OIIO::ImageInput::open(name, nullptr, &reader);
            return input ? input->spec_dimensions(0).format : OIIO::TypeDesc::UNKNOWN;
        }
        std::string Bytes() const { return std::string(bytes_.begin(), bytes_.end()); }

    private:
        std::vector<unsigned char> bytes_;
        std::unique_ptr<OIIO::Filesystem::IOVecOutput> proxy_;
    };

    [[noreturn]] void CannotEncode(const std::string& formatName, const std::string& reason)
    {
        throw std::runtime_error("cannot encode a " + formatName + " image: " + OneLine(reason));
    }
} // namespace

std::string EncodeImageFile(const std::string& formatName, const minihost::HostWorld& world)
{
    MemoryOutput memory;
    const Destination to {
        [&](OIIO::ImageOutput& output, const OIIO::ImageSpec& header) {
            return memory.Open(output, formatName, header);
        },
        [&] { return memory.Stored(formatName); },
        [&](const std::string& reason) { CannotEncode(formatName, reason); },
    };
    WithoutLibraryChatter([&] { WriteWorld(formatName, world, to); });
    return memory.Bytes();
}

std::string EncodeDisplayJpeg(const minihost::HostWorld& world, int quality)
{
    MemoryOutput memory;
    const std::string name = "frame.jpg";
    WithoutLibraryChatter([&] {
        auto output = OIIO::ImageOutput::create(name);
        if (!output)
            CannotEncode(name, OIIO::geterror());
        OIIO::ImageSpec header(world.width(), world.height(), 3, OIIO::TypeDesc::UINT8);
        header.attribute("Compression", "jpeg:" + std::to_string(quality));
        if (!memory.Open(*output, name, header) || !WriteWorldInBands(*output, world, Depth::Bits8, false)
            || !output->close())
            CannotEncode(name, output->geterror());
    });
    return memory.Bytes();
}

void WriteImageFile(PendingFile& file, const minihost::HostWorld& world)
{
    WithoutLibraryChatter([&] { WriteWorld(file, world); });
}

} // namespace ornavel::cli
