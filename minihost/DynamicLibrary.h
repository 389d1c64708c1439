// Opening a module and reading its property list, on Linux and on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace minihost {

// The library, or null with error saying why.
void* OpenLibrary(const std::filesystem::path& path, std::string& error);
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);

// The property-list bytes: on Windows the "PIPL" resource 16000 (English,
// United States) of the library; elsewhere the file <stem>.pipl beside it.
// LoadError when there is none.
std::vector<uint8_t> ReadPropertyListBytes(void* library, const std::filesystem::path& path);

} // namespace minihost
