/*
 * Moves pictures between files or encoded bytes and the program's memory, and tells pictures from
 * movies by name and content. Reading refuses anything but a regular file, then checks its
 * structure, and only then lets the image library decode it. Writing and encoding send PNG names
 * to the separate PNG writer, and other names to the library as a shape plus a function that
 * converts bands of rows on request. Library calls run inside FilterLibraryChatter, with their
 * results passed to ThrowIfFailed. Large display JPEGs are encoded as strips on several threads
 * and then joined.
 */
#include "ImageFile.h"

#include "CliError.h"
#include "ImageFileStructure.h"
#include "ImageLibrary.h"
#include "JpegStrips.h"
#include "LibraryChatter.h"
#include "PngWriter.h"
#include "TextHelpers.h"
#include "WorldConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace ornavel::cli {

namespace {
    [[noreturn]] void CannotRead(const std::string& path, const std::string& reason)
    {
        throw InputError("cannot read the input image \"" + path + "\": " + OneLine(reason));
    }

    // Only a regular file (or a link to one) is read as a picture; anything
    // else is named for what it is.
    void RequireRegularFile(const std::string& path)
    {
        // stat follows links, so a link is judged by its target, and nothing is opened: opening a
        // FIFO to read could block until a writer appears.
        struct stat status { };
        if (stat(path.c_str(), &status) != 0) {
            // Copied at once, since later library calls may overwrite errno.
            const int failure = errno;
            if (failure == ENOENT)
                CannotRead(path, "no such file");
            if (failure == ELOOP)
                CannotRead(path, "its symbolic links form a loop");
            CannotRead(path, std::strerror(failure));
        }
        if (S_ISDIR(status.st_mode))
            CannotRead(path, "it is a folder, not a picture file");
        if (S_ISFIFO(status.st_mode))
            CannotRead(path,
                "it is a named pipe (FIFO), not a picture file; a movie written into it is read as standard "
                "input: -i - < FIFO");
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            CannotRead(path, "it is a device, not a picture file");
        if (S_ISSOCK(status.st_mode))
            CannotRead(path, "it is a socket, not a picture file");
        if (!S_ISREG(status.st_mode))
            CannotRead(path, "it is not a regular file");
    }

    // With a packet size, the signature must recur at three packet starts, so one chance match is
    // not enough. For at 4, packet 192 and a one-byte signature, 4 + 2 * 192 + 1 = 389 bytes are
    // read and compared at 4, 196 and 388. A file too short for that, or one that cannot be
    // opened, does not match.
    bool HoldsSignature(const std::string& path, const SignedMovieExtension& movie)
    {
        const size_t copies = movie.packet > 0 ? 3 : 1;
        std::string start(movie.at + (copies - 1) * movie.packet + movie.signature.size(), '\0');
        std::ifstream file(path, std::ios::binary);
        if (!file.read(start.data(), std::streamsize(start.size())))
            return false;
        for (size_t copy = 0; copy < copies; ++copy)
            if (start.compare(movie.at + copy * movie.packet, movie.signature.size(), movie.signature) != 0)
                return false;
        return true;
    }

    // Chromaticities go along only when both primaries and transfer are set; primaries alone count
    // as untagged.
    WorldShape ShapeOf(const minihost::HostWorld& world, const ImageColour& colour = {})
    {
        return { world.width(), world.height(), world.depth(),
            colour.tagged() ? ChromaticitiesOf(colour.primaries) : std::nullopt };
    }

    // The returned function keeps a reference to world, which must outlive it; rows are converted
    // only when a band is asked for.
    WorldBands BandsOf(const minihost::HostWorld& world)
    {
        return [&world](Depth fileDepth, int32_t firstRow, int32_t rows) {
            return WorldToFile(world, fileDepth, firstRow, rows);
        };
    }
} // namespace

FileImage ReadImageFile(const std::string& path, const ImageReadChoices& choices)
{
    RequireRegularFile(path);
    RequireSoundStructure(path);
    FileImage image;
    FilterLibraryChatter(
        path, [&] { ThrowIfFailed(ImageLibrary().readImage(path, choices.layer, RequireMemory, image)); });
    return image;
}

// The PNG writer gets the whole colour description, while the library gets only chromaticities.
void WriteImageFile(PendingFile& file, const minihost::HostWorld& world, const ImageColour& colour)
{
    if (IsPngName(file.finalPath()))
        return WritePngFile(file, world, colour);
    FilterLibraryChatter(file.finalPath(), [&] {
        ThrowIfFailed(ImageLibrary().writeImage(
            file.temporaryPath(), file.finalPath(), ShapeOf(world, colour), BandsOf(world)));
    });
    // Reached only when the library succeeded, because a failure throws first.
    file.Commit();
}

// No colour description is passed on, so the library's formats are encoded without chromaticities.
std::string EncodeImageFile(const std::string& formatName, const minihost::HostWorld& world)
{
    if (IsPngName(formatName))
        return EncodePng(world);
    std::string bytes;
    FilterLibraryChatter(formatName, [&] {
        ThrowIfFailed(ImageLibrary().encodeImage(formatName, ShapeOf(world), BandsOf(world), bytes));
    });
    return bytes;
}

std::string EncodeDisplayJpeg(const minihost::HostWorld& world, int quality)
{
    // A large picture in strips on several cores at once (the JPEG encoder
    // is one thread), joined into one JPEG.
    const int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    const int32_t stripRows = JpegStripRows(world.width(), world.height(), threads);
    // Zero rows means the picture is not split, so one call encodes it whole.
    if (stripRows == 0) {
        std::string bytes;
        FilterLibraryChatter("frame.jpg", [&] {
            ThrowIfFailed(ImageLibrary().encodeJpeg(ShapeOf(world), BandsOf(world), quality, bytes));
        });
        return bytes;
    }
    // Rounded up so that leftover rows get a strip: 1080 rows in strips of 136 give 1215 / 136 =
    // 8, the last starting at row 952 with 128 rows.
    const int32_t count = (world.height() + stripRows - 1) / stripRows;
    std::vector<std::string> strips(static_cast<size_t>(count));
    // Sized before the threads start, and each strip writes only its own slots, so no lock is
    // needed here.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    const auto encode = [&](int32_t strip) {
        try {
            const int32_t top = strip * stripRows;
            const WorldShape shape { world.width(), std::min(stripRows, world.height() - top),
                world.depth() };
            // The encoder counts rows from its strip's top, so top is added to reach the world's
            // row.
            const WorldBands bands = [&world, top](Depth fileDepth, int32_t firstRow, int32_t rows) {
                return WorldToFile(world, fileDepth, top + firstRow, rows);
            };
            FilterLibraryChatter("frame.jpg", [&] {
                ThrowIfFailed(ImageLibrary().encodeJpeg(shape, bands, quality, strips[size_t(strip)]));
            });
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is kept for
            // the calling thread.
            failures[size_t(strip)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (int32_t strip = 1; strip < count; ++strip)
        helpers.emplace_back(encode, strip);
    // The calling thread takes the first strip itself, so one fewer helper is started.
    encode(0);
    for (std::thread& helper : helpers)
        helper.join();
    // Checked only after the joins, as the helpers use this function's locals; the topmost failed
    // strip's exception is thrown.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return JoinJpegStrips(strips, world.width(), world.height(), stripRows);
}

bool ReadsAsImage(const std::string& path)
{
    // The library's look may open the file with any of its readers.
    RequireSoundStructure(path);
    bool image = false;
    FilterLibraryChatter(path, [&] { ThrowIfFailed(ImageLibrary().readsAsImage(path, image)); });
    return image;
}

bool HasImageExtension(const std::string& path)
{
    bool known = false;
    FilterLibraryChatter(path, [&] { ThrowIfFailed(ImageLibrary().hasImageExtension(path, known)); });
    return known;
}

// Some extensions settle it by name alone; others also need the signature in the file, which is
// opened only when the extension matches.
bool IsPlainMovie(const std::string& path)
{
    std::string extension = LowerExtension(path);
    if (extension.size() < 2)
        return false;
    // Drops the dot, as the tables hold bare extensions.
    extension.erase(0, 1);
    for (const char* movie : kMovieExtensions)
        if (extension == movie)
            return true;
    for (const SignedMovieExtension& movie : kSignedMovieExtensions)
        if (extension == movie.extension && HoldsSignature(path, movie))
            return true;
    return false;
}

} // namespace ornavel::cli
