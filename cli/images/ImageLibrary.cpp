#include "ImageLibrary.h"

#include "CliError.h"
#include "InstalledFiles.h"
#include "minihost/DynamicLibrary.h"

#include <atomic>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

namespace ornavel::cli {

namespace {
    std::atomic<const ImageLibraryTable*> linkedTable = nullptr;

    [[noreturn]] void CannotLoad(const std::filesystem::path& path, const std::string& why)
    {
        throw InputError("cannot load the image file support \"" + path.string()
            + "\" (needed to read, write or look at image files other than PNG output): " + why);
    }

    // The object is loaded once and kept for the rest of the run: the
    // library it brings keeps threads and state of its own. Every caller
    // loads it from inside its own FilterLibraryChatter, so what the library
    // prints or ends the program with while it starts up is handled as while
    // it reads or writes, and names the file the caller was at.
    const ImageLibraryTable& Load()
    {
        const std::filesystem::path path = BesideOrInstalled(kImageLibraryFile);
        // Opened as the effect module is, so that a file cut short is
        // refused rather than mapped (touching its missing pages would kill
        // the renderer).
        std::string error;
        void* object = minihost::OpenLibrary(path, error);
        if (object == nullptr)
            CannotLoad(path, error);
        using Entry = const ImageLibraryTable* (*)();
        const auto entry = reinterpret_cast<Entry>(minihost::FindSymbol(object, kImageLibraryEntry));
        if (entry == nullptr)
            CannotLoad(path, std::string("it has no function ") + kImageLibraryEntry);
        const ImageLibraryTable* table = entry();
        if (table == nullptr || table->version != kImageLibraryVersion)
            CannotLoad(path,
                "it is of another version of the renderer (table version "
                    + (table == nullptr ? std::string("none") : std::to_string(table->version))
                    + ", this one " + std::to_string(kImageLibraryVersion) + ")");
        return *table;
    }
} // namespace

const ImageLibraryTable& ImageLibrary()
{
    if (const ImageLibraryTable* linked = linkedTable.load())
        return *linked;
    // Loaded by the first caller while the others wait; a failed load is
    // tried again by the next caller, and fails the same way.
    static const ImageLibraryTable& loaded = Load();
    return loaded;
}

void UseImageLibrary(const ImageLibraryTable& table) { linkedTable = &table; }

} // namespace ornavel::cli
