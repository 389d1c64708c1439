#include "ImageFile.h"

#include "CliError.h"
#include "ImageFileStructure.h"
#include "ImageLibrary.h"
#include "LibraryChatter.h"
#include "PngWriter.h"
#include "TextHelpers.h"
#include "WorldConversion.h"

#include <cerrno>
#include <cstring>
#include <fstream>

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
        struct stat status { };
        if (stat(path.c_str(), &status) != 0) {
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
            CannotRead(path, "it is a named pipe (FIFO), not a picture file");
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            CannotRead(path, "it is a device, not a picture file");
        if (S_ISSOCK(status.st_mode))
            CannotRead(path, "it is a socket, not a picture file");
        if (!S_ISREG(status.st_mode))
            CannotRead(path, "it is not a regular file");
    }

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

    WorldShape ShapeOf(const minihost::HostWorld& world)
    {
        return { world.width(), world.height(), world.depth() };
    }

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

void WriteImageFile(PendingFile& file, const minihost::HostWorld& world)
{
    if (IsPngName(file.finalPath()))
        return WritePngFile(file, world);
    FilterLibraryChatter(file.finalPath(), [&] {
        ThrowIfFailed(ImageLibrary().writeImage(
            file.temporaryPath(), file.finalPath(), ShapeOf(world), BandsOf(world)));
    });
    file.Commit();
}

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
    std::string bytes;
    FilterLibraryChatter("frame.jpg",
        [&] { ThrowIfFailed(ImageLibrary().encodeJpeg(ShapeOf(world), BandsOf(world), quality, bytes)); });
    return bytes;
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

bool IsPlainMovie(const std::string& path)
{
    std::string extension = LowerExtension(path);
    if (extension.size() < 2)
        return false;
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
