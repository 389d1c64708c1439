// The renderer's picture reading on files the fuzzer writes: the header,
// the choice of channels by name, subimages, tiles, orientation and the
// band reading behind ReadImageFile. Whatever the file holds, the reader
// must give an image of the size the file promises or an InputError, never
// crash or trip a sanitizer.
//
// The first byte picks how the file is made. Even: the fuzz input
// describes a picture (format, size, channel names and types, alpha index,
// tiles, orientation, pages) that the library's writer makes, so that
// every layout a well-formed file can have reaches the reading code. Odd:
// the rest of the input is the file itself, in one of the formats pictures
// mostly come in (the library picks its reader by the extension).
#include "CliError.h"
#include "FuzzChecks.h"
#include "IconPictures.h"
#include "ImageFile.h"
#include "ImageFileStructure.h"
#include "ImageLibrary.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <variant>

#include <unistd.h>

namespace {

// Raw files: formats of the pictures a user has, the two whose library
// readers trust their headers (DPX, IFF), which the renderer checks itself,
// and formats whose data the renderer holds against what their headers
// claim (new ones go at the end: a seed's byte picks by place).
constexpr const char* kRawExtensions[] = { "png", "jpg", "tif", "exr", "gif", "bmp", "tga", "hdr", "ppm",
    "webp", "dpx", "iff", "psd", "sgi", "fits", "cin", "pic", "pfm", "avif", "ico" };
// Written files: the formats whose writers take every layout asked of them.
constexpr const char* kWrittenExtensions[] = { "tif", "exr", "png", "tx" };
constexpr const char* kChannelNames[] = { "R", "G", "B", "A", "Y", "Z", "diffuse.R", "diffuse.G", "diffuse.B",
    "diffuse.A", "spec.R", "red", "X", "", "r", "a" };
const OIIO::TypeDesc kTypes[]
    = { OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT16, OIIO::TypeDesc::HALF, OIIO::TypeDesc::FLOAT };

// A folder of this process's own for the one file it writes each time.
const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        const std::string made = ornavel::fuzz::MakeScratchFolder("ornavel-image-fuzz");
        // The image code linked here, instrumented with the rest, rather
        // than the image object loaded.
        ornavel::cli::UseImageLibrary(*ornavel_image_library());
        // One thread in the library: a crash then points at its cause.
        OIIO::attribute("threads", 1);
        // The size look below opens the file as ReadImageFile does, with the
        // reader of its extension only, never every reader in turn.
        OIIO::attribute("try_all_readers", 0);
        OIIO::attribute("exr_threads", 1);
        return made;
    }();
    return folder;
}

// Pictures larger than this are skipped: the reader would allocate them
// (legitimately), and the memory limit of a fuzzing run is far below what
// the renderer's own memory check lets through on this machine.
constexpr double kMostSamples = 16.0 * 1024 * 1024;

bool SmallEnough(const std::string& path)
{
    // This look goes through the library's readers as ReadImageFile does,
    // so it is checked first in the same way.
    try {
        ornavel::cli::RequireSoundStructure(path);
        ornavel::cli::images::RequireReadableIconPictures(path);
    } catch (const ornavel::cli::InputError&) {
        return true; // ReadImageFile must refuse it
    }
    auto input = OIIO::ImageInput::open(path);
    if (!input)
        return true; // the reader refuses it: ReadImageFile must say so
    for (int subimage = 0; input->seek_subimage(subimage, 0); ++subimage) {
        const OIIO::ImageSpec& header = input->spec();
        if (double(header.width) * double(header.height) * double(std::max(header.nchannels, 4))
            > kMostSamples)
            return false;
        if (subimage > 16)
            return false;
    }
    return true;
}

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Take() { return at < size ? data[at++] : 0; }
};

// Writes the picture the input describes; false when the writer refuses it.
bool WriteDescribed(Bytes& in, const std::string& folder, std::string& path)
{
    const char* extension = kWrittenExtensions[in.Take() % std::size(kWrittenExtensions)];
    path = folder + "/written." + extension;
    const int width = 1 + in.Take() % 70;
    const int height = 1 + in.Take() % 70;
    const int channels = 1 + in.Take() % 8;
    OIIO::ImageSpec spec(width, height, channels, kTypes[in.Take() % std::size(kTypes)]);
    spec.channelnames.clear();
    for (int c = 0; c < channels; ++c)
        spec.channelnames.push_back(kChannelNames[in.Take() % std::size(kChannelNames)]);
    spec.alpha_channel = int(in.Take() % 10) - 1;
    if (const uint8_t tile = in.Take() % 4; tile > 0 && std::string(extension) != "png") {
        spec.tile_width = spec.tile_height = 16 << (tile - 1);
    }
    spec.attribute("Orientation", 1 + in.Take() % 8);
    const int pages = 1 + in.Take() % 2;
    std::vector<float> pixels(size_t(width) * size_t(height) * size_t(channels));
    for (float& value : pixels)
        value = float(in.Take()) / 128.0f - 0.5f;

    auto output = OIIO::ImageOutput::create(path);
    if (!output)
        return false;
    std::vector<OIIO::ImageSpec> specs(size_t(pages), spec);
    const bool several = pages > 1 && output->supports("multiimage");
    if (!(several ? output->open(path, pages, specs.data()) : output->open(path, spec)))
        return false;
    bool written = output->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    if (several && written)
        written = output->open(path, spec, OIIO::ImageOutput::AppendSubimage)
            && output->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    return output->close() && written;
}

bool WriteRaw(Bytes& in, const std::string& folder, std::string& path)
{
    path = folder + "/input." + kRawExtensions[in.Take() % std::size(kRawExtensions)];
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    const size_t rest = in.size - in.at;
    const bool written = std::fwrite(in.data + in.at, 1, rest, file) == rest;
    if (std::fclose(file) != 0 || !written)
        std::abort();
    return true;
}

size_t SampleCount(const ornavel::cli::FileImage& image)
{
    return std::visit([](const auto& samples) { return samples.size(); }, image.samples);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in { data, size };
    const uint8_t mode = in.Take();
    ornavel::cli::ImageReadChoices choices;
    if (in.Take() & 1)
        choices.layer = "diffuse";
    std::string path;
    if (!((mode & 1) ? WriteRaw(in, ScratchFolder(), path) : WriteDescribed(in, ScratchFolder(), path)))
        return 0;
    if (!SmallEnough(path))
        return 0;
    try {
        const ornavel::cli::FileImage image = ornavel::cli::ReadImageFile(path, choices);
        if (image.width <= 0 || image.height <= 0
            || SampleCount(image) != size_t(image.width) * size_t(image.height) * 4)
            std::abort();
    } catch (const ornavel::cli::InputError&) {
    }
    return 0;
}
