#include "minihost/DynamicLibrary.h"

#include "minihost/MiniHost.h"

#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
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

void* OpenLibrary(const std::filesystem::path& path, std::string& error)
{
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
