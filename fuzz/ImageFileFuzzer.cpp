// The renderer's picture reading on files the fuzzer writes: the header,
// the choice of channels by name, subimages, tiles, orientation and the
// band reading behind ReadImageFile. Whatever the file holds, the reader
// must give an image of the size it promises or an InputError, never crash
// or trip a sanitizer. The first input byte picks the file's extension (the
// library chooses its reader by it), the second whether a layer is asked
// for; the rest is the file.
#include "CliError.h"
#include "ImageFile.h"

#include <OpenImageIO/imageio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <variant>

#include <unistd.h>

namespace {

// DPX is not among them: the library's own DPX reader aborts on an
// assertion, or allocates gigabytes and fills them, on a malformed header,
// within seconds of fuzzing, before any of the renderer's code sees a byte.
// Its slot reads the file as JPEG once more.
constexpr const char* kExtensions[] = { "png", "jpg", "tif", "exr", "gif", "bmp", "tga", "jpeg", "hdr", "ppm",
    "webp", "psd", "ico", "sgi", "iff", "rla", "pic", "cin", "fits", "dds", "tx", "pgm" };

// A folder of this process's own for the one file it writes each time.
const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/ornavel-image-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        // One thread in the library: a crash then points at its cause.
        OIIO::attribute("threads", 1);
        OIIO::attribute("exr_threads", 1);
        return std::string(made);
    }();
    return folder;
}

// Pictures larger than this are skipped: the reader would allocate them
// (legitimately), and the memory limit of a fuzzing run is far below what
// the renderer's own memory check lets through on this machine.
constexpr double kMostSamples = 16.0 * 1024 * 1024;

bool SmallEnough(const std::string& path)
{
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

size_t SampleCount(const ornavel::cli::FileImage& image)
{
    return std::visit([](const auto& samples) { return samples.size(); }, image.samples);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string path = ScratchFolder() + "/input." + kExtensions[data[0] % std::size(kExtensions)];
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    const bool written = std::fwrite(data + 2, 1, size - 2, file) == size - 2;
    if (std::fclose(file) != 0 || !written)
        std::abort();
    if (!SmallEnough(path))
        return 0;
    ornavel::cli::ImageReadChoices choices;
    if (data[1] & 1)
        choices.layer = "diffuse";
    try {
        const ornavel::cli::FileImage image = ornavel::cli::ReadImageFile(path, choices);
        if (image.width <= 0 || image.height <= 0
            || SampleCount(image) != size_t(image.width) * size_t(image.height) * 4)
            std::abort();
    } catch (const ornavel::cli::InputError&) {
    }
    return 0;
}
