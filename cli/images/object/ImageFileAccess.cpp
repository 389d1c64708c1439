#include "ImageFileAccess.h"

#include "CliError.h"
#include "IconPictures.h"
#include "ImageBands.h"
#include "ImageFileChannels.h"
#include "PendingFileProxy.h"
#include "TextHelpers.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>

namespace ornavel::cli::images {

namespace {
    [[noreturn]] void CannotRead(const std::string& path, const std::string& reason)
    {
        // Some readers fail without a word.
        throw InputError("cannot read the input image \"" + path + "\": "
            + (reason.empty()
                    ? std::string("the image library could not read it and gave no reason (is it damaged?)")
                    : OneLine(reason)));
    }

    // The library's type of a file's samples at depth, and the depth of its
    // type (float for every type that is not 8 or 16 bits).
    OIIO::TypeDesc TypeOf(Depth depth)
    {
        return minihost::VisitDepth(depth, [](auto pixel) {
            return OIIO::TypeDesc(OIIO::BaseTypeFromC<FileSample<typename decltype(pixel)::Type>>::value);
        });
    }

    Depth DepthOf(OIIO::TypeDesc type)
    {
        for (const minihost::DepthInfo& info : minihost::kDepths)
            if (type == TypeOf(info.depth))
                return info.depth;
        return Depth::Float;
    }

    size_t SampleSize(Depth depth)
    {
        return minihost::VisitDepth(
            depth, [](auto pixel) { return sizeof(FileSample<typename decltype(pixel)::Type>); });
    }

    // What the reader says of the image that cannot be read at all, before
    // anything is allocated for it.
    void RequireReadableLayout(const OIIO::ImageSpec& header, const std::string& path)
    {
        if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0)
            CannotRead(path, "it holds no pixels");
        if (header.deep)
            CannotRead(path, "it is a deep image (several samples a pixel), which is not read");
        if (header.depth != 1)
            CannotRead(path, "it is a volume (" + std::to_string(header.depth) + " slices), not a picture");
        constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
        if (int64_t(header.x) + header.width > kMost || int64_t(header.y) + header.height > kMost)
            CannotRead(path, "its pixels lie outside the coordinates a picture may have");
        if (header.tile_width > 0 && (header.tile_height <= 0 || header.tile_depth <= 0))
            CannotRead(path, "its tiles have no height");
    }

    // Frames, pages or further images in one file are not read as frames:
    // refused rather than cut to the first. OpenEXR's further parts are
    // layers, not frames: the first part that holds the asked layer is read.
    // Each header comes from positioning the reader at its image, which
    // copies that image's header out.
    ChannelChoice SeekImageToRead(
        OIIO::ImageInput& input, const std::string& path, const std::string& layer, OIIO::ImageSpec& header)
    {
        if (!input.seek_subimage(0, 0, header))
            CannotRead(path, input.geterror());
        RequireReadableLayout(header, path);
        const bool several = input.seek_subimage(1, 0);
        if (several && std::strcmp(input.format_name(), "openexr") != 0)
            CannotRead(path,
                "it holds more than one image (frames of an animation, pages or sizes); only single images "
                "are read: save the one to render as a file of its own");
        if (!input.seek_subimage(0, 0))
            CannotRead(path, input.geterror());
        try {
            return ChooseChannels(header, layer, path);
        } catch (const InputError&) {
            if (!several)
                throw;
            const std::exception_ptr first = std::current_exception();
            OIIO::ImageSpec part;
            for (int index = 1; input.seek_subimage(index, 0, part); ++index) {
                try {
                    const ChannelChoice choice = ChooseChannels(part, layer, path);
                    header = part;
                    return choice;
                } catch (const InputError&) {
                }
            }
            std::rethrow_exception(first);
        }
    }

    // The file opened by the reader of its extension only; null, with why in
    // error, when that reader refuses it or there is none. Left to itself,
    // the library tries every reader it has on a file its own reader
    // refuses, and one of them (JPEG 2000) corrupts the heap on some files
    // of other formats; a misnamed file is refused with its reader's
    // reason. The reader is chosen here by the format's name rather than by
    // the library's try_all_readers switch, which is global: set, it would
    // change every later look of the process (ReadsAsImage's among them).
    std::unique_ptr<OIIO::ImageInput> OpenWithItsReader(const std::string& path,
        const OIIO::ImageSpec& config, OIIO::Filesystem::IOProxy* proxy, std::string& error)
    {
        const std::string extension = LowerExtension(path);
        if (extension.size() < 2) {
            error = "its name has no extension, which names the image format";
            return nullptr;
        }
        auto input = OIIO::ImageInput::create(extension.substr(1));
        if (!input) {
            error = "no image reader takes \"" + extension + "\" files";
            OIIO::geterror();
            return nullptr;
        }
        if (proxy && !input->set_ioproxy(proxy)) {
            error = input->geterror();
            return nullptr;
        }
        OIIO::ImageSpec header;
        if (!input->open(path, header, config)) {
            error = input->geterror();
            return nullptr;
        }
        return input;
    }

    bool IsCutShortMessage(const std::string& message)
    {
        return message.find("remature end") != std::string::npos;
    }

    // Whether the file, read again with a JPEG end marker after its last
    // byte, reads without a word of data missing.
    bool WholeButForItsEndMarker(
        const std::string& path, const OIIO::ImageSpec& header, const ChannelChoice& channels)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<unsigned char> bytes(
            (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad())
            return false;
        bytes.insert(bytes.end(), { 0xFF, 0xD9 });
        OIIO::Filesystem::IOMemReader reader(bytes.data(), bytes.size());
        std::string refusal; // a refusal here only means the answer is no
        const auto again = OpenWithItsReader(path, OIIO::ImageSpec(), &reader, refusal);
        if (!again)
            return false;
        std::vector<uint8_t> scratch;
        const bool read = ReadRgbaInBands(*again, header, channels, uint8_t(255), scratch);
        return read && !IsCutShortMessage(again->geterror());
    }

    template <typename Sample>
    FileImage ReadSamples(OIIO::ImageInput& input, const OIIO::ImageSpec& header,
        const ChannelChoice& channels, const std::string& path, Sample fullAlpha)
    {
        std::vector<Sample> samples;
        if (!ReadRgbaInBands(input, header, channels, fullAlpha, samples))
            CannotRead(path, input.geterror());
        // The JPEG reader fills what a cut-short file lacks with grey and
        // counts the read as done, leaving only a message behind: refused as
        // every other reader refuses a file that ends too soon. A file that
        // lacks only its end marker (some cameras and frame grabbers write
        // such files) holds every pixel and gives the same message, so it is
        // read once more with the marker added: the message stays only where
        // data is missing.
        if (const std::string left = input.geterror();
            IsCutShortMessage(left) && !WholeButForItsEndMarker(path, header, channels))
            CannotRead(path, "it is cut short, it ends before its end marker (" + left + ")");
        FileImage image;
        image.width = header.width;
        image.height = header.height;
        image.samples = std::move(samples);
        image.channelNames = ChosenChannelNames(header, channels);
        image.alpha = channels.alpha >= 0;
        return image;
    }

    // The layers of every part of an OpenEXR file, of the one image of any
    // other; the reader is left at its first image.
    std::vector<std::string> ColourLayers(OIIO::ImageInput& input)
    {
        std::vector<std::string> layers;
        const bool parts = std::strcmp(input.format_name(), "openexr") == 0;
        OIIO::ImageSpec part;
        for (int index = 0; (index == 0 || parts) && input.seek_subimage(index, 0, part); ++index)
            AddColourLayers(part, layers);
        return layers;
    }

    FileImage ReadOpenedImage(
        OIIO::ImageInput& input, const std::string& path, const std::string& layer, MemoryCheck requireMemory)
    {
        std::vector<std::string> layers = ColourLayers(input);
        OIIO::ImageSpec header;
        const ChannelChoice channels = SeekImageToRead(input, path, layer, header);
        RequireReadableLayout(header, path);
        const int orientation = header.get_int_attribute("Orientation", 1);
        // The samples spread to four channels (read a band at a time), a
        // second copy when turned upright, then the input and output worlds
        // at up to 16 bytes a pixel: an image that cannot fit is refused
        // before any of it is allocated.
        const Depth depth = DepthOf(header.format);
        const double pixels = double(header.width) * double(header.height);
        const double copies = orientation >= 2 && orientation <= 8 ? 2.0 : 1.0;
        requireMemory("the input image \"" + path + "\"",
            std::to_string(header.width) + "x" + std::to_string(header.height),
            pixels * (copies * 4.0 * double(SampleSize(depth)) + 2.0 * 16.0));
        FileImage image = minihost::VisitDepth(depth, [&](auto pixel) {
            using Sample = FileSample<typename decltype(pixel)::Type>;
            return ReadSamples<Sample>(input, header, channels, path, kFullFileSample<Sample>);
        });
        TurnUpright(image, orientation);
        image.layers = std::move(layers);
        return image;
    }
} // namespace

FileImage ReadImage(const std::string& path, const std::string& layer, MemoryCheck requireMemory)
{
    RequireReadableIconPictures(path);
    // Files hold straight colour: keep it so rather than let the reader
    // associate alpha.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::string refusal;
    auto input = OpenWithItsReader(path, config, nullptr, refusal);
    if (!input)
        CannotRead(path, refusal);
    return ReadOpenedImage(*input, path, layer, requireMemory);
}

bool ReadsAsImage(const std::string& path)
{
    RequireReadableIconPictures(path);
    const auto reader = OIIO::ImageInput::create(path, false);
    const bool image = reader && std::string(reader->format_name()) != "FFmpeg movie";
    OIIO::geterror(); // what a failed look leaves behind is not an error of ours
    return image;
}

bool HasImageExtension(const std::string& path)
{
    std::string extension = LowerExtension(path);
    if (extension.size() < 2)
        return false;
    // ".ext" looked for as ",ext," in a list written ",a,b,".
    extension[0] = ',';
    extension.push_back(',');
    const std::string known = OIIO::get_string_attribute("extension_list");
    // "png:png;tiff:tif,tiff;..." with the movie reader's list among them.
    size_t start = 0;
    while (start < known.size()) {
        const size_t end = std::min(known.find(';', start), known.size());
        const std::string entry = known.substr(start, end - start);
        const size_t colon = entry.find(':');
        if (colon != std::string::npos && entry.compare(0, colon, "ffmpeg") != 0) {
            std::string list(1, ',');
            list.append(entry, colon + 1).push_back(',');
            if (list.find(extension) != std::string::npos)
                return true;
        }
        start = end + 1;
    }
    return false;
}

namespace {
    // The library's writers write through the pending file's checker.
    class LibraryFileProxy final : public OIIO::Filesystem::IOProxy {
    public:
        LibraryFileProxy(const std::string& temporaryPath, const std::string& finalPath)
            : IOProxy(temporaryPath, Write)
            , file_(temporaryPath, finalPath)
        {
        }
        const char* proxytype() const override { return "pending file"; }
        size_t read(void* buffer, size_t size) override
        {
            const size_t done = file_.Read(buffer, size, m_pos);
            m_pos += int64_t(done);
            return done;
        }
        size_t write(const void* buffer, size_t size) override
        {
            const size_t done = file_.Write(buffer, size, m_pos);
            m_pos += int64_t(done);
            return done;
        }
        size_t pread(void* buffer, size_t size, int64_t offset) override
        {
            return file_.Read(buffer, size, offset);
        }
        size_t pwrite(const void* buffer, size_t size, int64_t offset) override
        {
            return file_.Write(buffer, size, offset);
        }
        size_t size() const override { return file_.Size(); }
        void Finish() { file_.Finish(); }

    private:
        PendingFileProxy file_;
    };

    // Where a file is written: its temporary name, and the name it takes
    // when done, which errors name.
    struct Destination {
        const std::string& temporaryPath;
        const std::string& finalPath;
    };

    [[noreturn]] void CannotWrite(const Destination& file, const std::string& reason)
    {
        throw InputError("cannot write \"" + file.finalPath + "\": " + OneLine(reason));
    }

    // The file depths to try for a world, best first: its own, then the
    // others from the most bits down (the one that loses least first).
    std::vector<Depth> PreferredFileDepths(Depth worldDepth)
    {
        std::vector<minihost::DepthInfo> others;
        for (const minihost::DepthInfo& info : minihost::kDepths)
            if (info.depth != worldDepth)
                others.push_back(info);
        std::stable_sort(others.begin(), others.end(),
            [](const minihost::DepthInfo& a, const minihost::DepthInfo& b) { return a.bits > b.bits; });
        std::vector<Depth> depths { worldDepth };
        for (const minihost::DepthInfo& info : others)
            depths.push_back(info.depth);
        return depths;
    }

    // The header of the file as written, read back; InputError when it
    // cannot be read or is not the picture that was written.
    OIIO::ImageSpec ReadBack(const Destination& file, int32_t width, int32_t height)
    {
        auto input = OIIO::ImageInput::open(file.temporaryPath);
        if (!input)
            CannotWrite(file, "the written file cannot be read back (" + OIIO::geterror() + ")");
        const OIIO::ImageSpec header = input->spec_dimensions(0);
        if (header.width != width || header.height != height)
            CannotWrite(file, "the written file does not hold the picture that was written");
        return header;
    }

    // Writes the whole file through the writer. Writers that take a proxy
    // write through one that checks every byte; the others write the file
    // themselves, which is then read back whole.
    void WriteThrough(OIIO::ImageOutput& output, const Destination& file, const OIIO::ImageSpec& header,
        const std::function<bool()>& pixels)
    {
        const bool proxied = output.supports("ioproxy");
        std::unique_ptr<LibraryFileProxy> proxy;
        if (proxied) {
            proxy = std::make_unique<LibraryFileProxy>(file.temporaryPath, file.finalPath);
            output.set_ioproxy(proxy.get());
        }
        const bool written = output.open(file.temporaryPath, header) && pixels() && output.close();
        const std::string error = written ? std::string() : output.geterror();
        if (proxy)
            proxy->Finish();
        if (!written)
            CannotWrite(file, error);
        if (proxied)
            return;
        auto input = OIIO::ImageInput::open(file.temporaryPath);
        std::vector<float> all(size_t(header.width) * size_t(header.height) * size_t(header.nchannels));
        if (!input || !input->read_image(0, 0, 0, header.nchannels, OIIO::TypeDesc::FLOAT, all.data()))
            CannotWrite(file,
                "the written file cannot be read back (" + (input ? input->geterror() : OIIO::geterror())
                    + ")");
    }

    constexpr int32_t kProbeSize = 64;

    // Formats the library has a writer for that must not be used, and why.
    const char* WhyNotWritten(const OIIO::ImageOutput& output)
    {
        static const std::pair<const char*, const char*> refused[] = {
            { "null", "the null format writes no picture file" },
            { "term", "the term format writes no picture file" },
            // Found by the sanitizers: for every width whose rows are not a
            // multiple of its encoder's row alignment, this library's HEIF
            // writer copies past the end of its own row buffer.
            { "heif",
                "this build's HEIF/AVIF writer reads past the end of its buffers; write PNG, TIFF or EXR "
                "and convert that" },
        };
        for (const auto& [format, why] : refused)
            if (std::strcmp(output.format_name(), format) == 0)
                return why;
        return nullptr;
    }

    OIIO::ImageSpec HeaderFor(bool alpha, Depth depth, int32_t width, int32_t height)
    {
        OIIO::ImageSpec header(width, height, alpha ? 4 : 3, TypeOf(depth));
        header.alpha_channel = alpha ? 3 : -1;
        header.attribute("oiio:UnassociatedAlpha", 1);
        return header;
    }

    // The world's header with its chromaticities, where it names them and
    // the format is EXR (whose writer keeps them in its own attribute).
    OIIO::ImageSpec HeaderFor(
        const OIIO::ImageOutput& output, bool alpha, Depth depth, const WorldShape& world)
    {
        OIIO::ImageSpec header = HeaderFor(alpha, depth, world.width, world.height);
        if (world.chromaticities && std::strcmp(output.format_name(), "openexr") == 0)
            header.attribute(
                "chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), world.chromaticities->data());
        return header;
    }

    // Asks the format for each depth in turn with a small probe picture,
    // wide enough for the writers that copy whole aligned rows (probe
    // writes it whole and returns the sample format the result holds); a
    // format that cannot hold a depth answers with another. Keeps the first
    // it takes as asked, else what it gave first.
    Depth ChooseFileDepth(Depth worldDepth, bool alpha,
        const std::function<OIIO::TypeDesc(const OIIO::ImageSpec&, const float*)>& probe)
    {
        const std::vector<float> pixels(size_t(kProbeSize) * kProbeSize * 4);
        std::optional<Depth> chosen;
        for (Depth depth : PreferredFileDepths(worldDepth)) {
            const Depth given
                = DepthOf(probe(HeaderFor(alpha, depth, kProbeSize, kProbeSize), pixels.data()));
            if (!chosen)
                chosen = given;
            if (given == depth)
                return depth;
        }
        return *chosen;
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

std::string EncodeImage(const std::string& formatName, const WorldShape& world, const WorldBands& bands)
{
    MemoryOutput memory;
    auto output = OIIO::ImageOutput::create(formatName);
    if (!output)
        CannotEncode(formatName, "no image format is known for this name (" + OIIO::geterror() + ")");
    if (const char* why = WhyNotWritten(*output))
        CannotEncode(formatName, why);
    if (!output->supports("ioproxy"))
        CannotEncode(formatName, "its writer cannot write into memory");
    const bool alpha = output->supports("alpha");
    const Depth chosen
        = ChooseFileDepth(world.depth, alpha, [&](const OIIO::ImageSpec& header, const float* pixels) {
              if (!memory.Open(*output, formatName, header)
                  || !output->write_image(OIIO::TypeDesc::FLOAT, pixels) || !output->close())
                  CannotEncode(formatName, output->geterror());
              return memory.Stored(formatName);
          });
    if (!memory.Open(*output, formatName, HeaderFor(*output, alpha, chosen, world))
        || !WriteWorldInBands(*output, world, bands, chosen, alpha) || !output->close())
        CannotEncode(formatName, output->geterror());
    return memory.Bytes();
}

std::string EncodeJpeg(const WorldShape& world, const WorldBands& bands, int quality)
{
    MemoryOutput memory;
    const std::string name = "frame.jpg";
    auto output = OIIO::ImageOutput::create(name);
    if (!output)
        CannotEncode(name, OIIO::geterror());
    OIIO::ImageSpec header(world.width, world.height, 3, OIIO::TypeDesc::UINT8);
    header.attribute("Compression", "jpeg:" + std::to_string(quality));
    if (!memory.Open(*output, name, header) || !WriteWorldInBands(*output, world, bands, Depth::Bits8, false)
        || !output->close())
        CannotEncode(name, output->geterror());
    return memory.Bytes();
}

void WriteImage(const std::string& temporaryPath, const std::string& finalPath, const WorldShape& world,
    const WorldBands& bands)
{
    const Destination file { temporaryPath, finalPath };
    // The format is chosen by the final name; the pixels go to the
    // temporary one, which has the same extension.
    auto output = OIIO::ImageOutput::create(file.finalPath);
    if (!output)
        CannotWrite(file, "no image format is known for this name (" + OIIO::geterror() + ")");
    if (const char* why = WhyNotWritten(*output))
        CannotWrite(file, why);
    const bool alpha = output->supports("alpha");
    const Depth chosen
        = ChooseFileDepth(world.depth, alpha, [&](const OIIO::ImageSpec& header, const float* pixels) {
              WriteThrough(
                  *output, file, header, [&] { return output->write_image(OIIO::TypeDesc::FLOAT, pixels); });
              return ReadBack(file, header.width, header.height).format;
          });
    WriteThrough(*output, file, HeaderFor(*output, alpha, chosen, world),
        [&] { return WriteWorldInBands(*output, world, bands, chosen, alpha); });
    ReadBack(file, world.width, world.height);
}

} // namespace ornavel::cli::images
