// The one export of the image object: its table of calls, each of which
// keeps every exception inside and reports how it ended instead.
#include "CliError.h"
#include "ImageFileAccess.h"

#include <new>
#include <stdexcept>

namespace ornavel::cli::images {

namespace {
    // Runs body and returns a default result when it ends normally. The catch takes any type, and
    // current_exception has to be called inside the handler, while the exception is still active.
    // Being noexcept, it would end the program if building the failure result threw.
    template <typename Body> ImageCallResult Reported(Body&& body) noexcept
    {
        try {
            body();
            return {};
        } catch (...) {
            return ClassifyFailure(std::current_exception(), "the image library failed without saying why");
        }
    }

    ImageCallResult CallRead(
        const std::string& path, const std::string& layer, MemoryCheck requireMemory, FileImage& image)
    {
        // The assignment happens only after ReadImage returns, so when that throws, the caller's
        // image keeps its former content.
        return Reported([&] { image = ReadImage(path, layer, requireMemory); });
    }

    ImageCallResult CallWrite(const std::string& temporaryPath, const std::string& finalPath,
        const WorldShape& world, const WorldBands& bands)
    {
        return Reported([&] { WriteImage(temporaryPath, finalPath, world, bands); });
    }

    ImageCallResult CallEncode(
        const std::string& formatName, const WorldShape& world, const WorldBands& bands, std::string& bytes)
    {
        return Reported([&] { bytes = EncodeImage(formatName, world, bands); });
    }

    ImageCallResult CallEncodeJpeg(
        const WorldShape& world, const WorldBands& bands, int quality, std::string& bytes)
    {
        return Reported([&] { bytes = EncodeJpeg(world, bands, quality); });
    }

    ImageCallResult CallReadsAsImage(const std::string& path, bool& image)
    {
        return Reported([&] { image = ReadsAsImage(path); });
    }

    ImageCallResult CallHasImageExtension(const std::string& path, bool& known)
    {
        return Reported([&] { known = HasImageExtension(path); });
    }

    // The initialisers are positional: their order has to follow the fields of ImageLibraryTable,
    // with the version first.
    constexpr ImageLibraryTable kTable = { kImageLibraryVersion, CallRead, CallWrite, CallEncode,
        CallEncodeJpeg, CallReadsAsImage, CallHasImageExtension };
} // namespace

} // namespace ornavel::cli::images

// C linkage keeps the symbol's name unmangled, so it can be looked up by name. The table has
// static storage: the caller must not free it, nor use it after unloading the object.
extern "C" __attribute__((visibility("default"))) const ornavel::cli::ImageLibraryTable*
ornavel_image_library()
{
    return &ornavel::cli::images::kTable;
}
