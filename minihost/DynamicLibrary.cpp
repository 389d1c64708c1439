#include "minihost/DynamicLibrary.h"

#include "minihost/MiniHost.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#endif

namespace minihost {

#if defined(_WIN32)

namespace {

    std::string LastErrorText()
    {
        const DWORD code = GetLastError();
        char* text = nullptr;
        FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
        std::string message = text != nullptr ? text : "error " + std::to_string(code);
        LocalFree(text);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        return message;
    }

} // namespace

void* OpenLibrary(const std::filesystem::path& path, std::string& error)
{
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr)
        error = LastErrorText();
    return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::vector<uint8_t> ReadPropertyListBytes(void* library, const std::filesystem::path& path)
{
    HMODULE module = static_cast<HMODULE>(library);
    HRSRC resource = FindResourceExA(
        module, "PIPL", MAKEINTRESOURCEA(16000), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (resource == nullptr)
        throw LoadError(path.string() + " has no property list (resource PIPL 16000, English US)");
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    if (bytes == nullptr)
        throw LoadError("cannot read the property list of " + path.string() + ": " + LastErrorText());
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    return std::vector<uint8_t>(begin, begin + size);
}

#else

namespace {

    // dlopen maps a library's segments straight from its file. When the file
    // is cut short (a copy broken off, a full disc), pages of a segment lie
    // past its end, and the first touch of one kills the process with
    // SIGBUS. So every segment the file's own headers name must lie within
    // it (a file that ends before its section headers is cut short too).
    // Returns why the file is cut short, or "" when it is whole or is no
    // 64-bit ELF file (dlopen then says itself what is wrong with it).
    std::string CutShortReason(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        Elf64_Ehdr header {};
        if (!file.read(reinterpret_cast<char*>(&header), sizeof header)
            || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
            || header.e_phentsize != sizeof(Elf64_Phdr))
            return "";
        std::error_code sizeError;
        const uint64_t size = std::filesystem::file_size(path, sizeError);
        if (sizeError)
            return "";
        // The segment headers themselves and the section headers (at the
        // file's end), then what the segment headers name.
        uint64_t needed = std::max(header.e_phoff + uint64_t(header.e_phnum) * sizeof(Elf64_Phdr),
            header.e_shoff + uint64_t(header.e_shnum) * header.e_shentsize);
        if (needed <= size)
            for (uint16_t i = 0; i < header.e_phnum; ++i) {
                Elf64_Phdr segment {};
                file.seekg(static_cast<std::streamoff>(header.e_phoff + uint64_t(i) * sizeof segment));
                if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment))
                    return "";
                if (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz >= segment.p_offset)
                    needed = std::max(needed, segment.p_offset + segment.p_filesz);
            }
        if (needed <= size)
            return "";
        return "the file is cut short: it holds " + std::to_string(size) + " bytes, its headers call for "
            + std::to_string(needed);
    }

} // namespace

void* OpenLibrary(const std::filesystem::path& path, std::string& error)
{
    error = CutShortReason(path);
    if (!error.empty())
        return nullptr;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : "unknown error";
    }
    return library;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

std::vector<uint8_t> ReadPropertyListBytes(void*, const std::filesystem::path& path)
{
    std::filesystem::path listPath = path;
    listPath.replace_extension(".pipl");
    std::ifstream file(listPath, std::ios::binary);
    if (!file)
        throw LoadError("no property list beside the module: cannot open " + listPath.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

#endif

} // namespace minihost
