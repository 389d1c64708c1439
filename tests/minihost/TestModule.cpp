/*
 * Finds and loads the module under test and builds altered copies of it. WritePropertyList turns
 * properties into bytes, with a header that a test may make wrong; ModuleCopy puts such bytes with
 * a copy of the module in a folder from FreshFolder and removes that folder when destroyed.
 * LoadedModule shares one loaded instance among its callers.
 */
#include "minihost/TestModule.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace minihost::test {

std::filesystem::path ModulePath() { return MINIHOST_TEST_MODULE; }
std::filesystem::path EmptyModulePath() { return MINIHOST_EMPTY_MODULE; }

const Module& LoadedModule()
{
    static const Module module = Module::Load(ModulePath());
    return module;
}

std::vector<uint8_t> ModulePropertyList()
{
    std::filesystem::path path = ModulePath();
    path.replace_extension(".pipl");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("no property list at " + path.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {

    void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
    {
        // Low byte first whatever the machine's order: 0x1234 in 2 bytes is 34 12. bytes may be at
        // most 4, since a shift by 32 is undefined.
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    std::filesystem::path FreshFolder()
    {
        static int next = 0;
#if defined(_WIN32)
        const unsigned long process = GetCurrentProcessId();
#else
        const long process = static_cast<long>(getpid());
#endif
        // The process id keeps test programs running at once apart, and the counter this program's
        // own folders. The removal below clears what an earlier process with the same id left.
        const std::filesystem::path folder = std::filesystem::temp_directory_path()
            / ("minihost-test-" + std::to_string(process) + "-" + std::to_string(++next));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

} // namespace

std::vector<uint8_t> WritePropertyList(
    const std::vector<Property>& properties, int16_t headerWord, int32_t listVersion, int64_t count)
{
    std::vector<uint8_t> out;
    PutLE(out, static_cast<uint16_t>(headerWord), 2);
    PutLE(out, static_cast<uint32_t>(listVersion), 4);
    // A negative count means the true number; any other is written as given, so the header can
    // disagree with the properties after it.
    PutLE(out, static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(properties.size()) : count), 4);
    for (const Property& property : properties) {
        PutLE(out, property.vendor, 4);
        PutLE(out, property.key, 4);
        PutLE(out, static_cast<uint32_t>(property.identifier), 4);
        PutLE(out, static_cast<uint32_t>(property.data.size()), 4);
        out.insert(out.end(), property.data.begin(), property.data.end());
        // Zeros pad the data to a multiple of 4, while the size written above stays unpadded. 5
        // bytes get 3 zeros; the outer % 4 gives 8 bytes none instead of 4.
        out.insert(out.end(), (4 - property.data.size() % 4) % 4, 0);
    }
    return out;
}

ModuleCopy::ModuleCopy(const std::vector<uint8_t>& list)
    : path(FreshFolder() / ModulePath().filename())
{
    const std::filesystem::path& copy = path;
    std::filesystem::copy_file(ModulePath(), copy);
#if defined(_WIN32)
    // Replace the resource in the copy; an empty list removes every resource.
    HANDLE update = BeginUpdateResourceW(copy.c_str(), list.empty() ? TRUE : FALSE);
    if (update == nullptr)
        throw std::runtime_error("cannot update the resources of " + copy.string());
    const BOOL done = list.empty()
        || UpdateResourceW(update, L"PIPL", MAKEINTRESOURCEW(16000),
            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), const_cast<uint8_t*>(list.data()),
            static_cast<DWORD>(list.size()));
    // EndUpdateResourceW comes first so that the update handle is closed even when UpdateResourceW
    // failed.
    if (!EndUpdateResourceW(update, FALSE) || !done)
        throw std::runtime_error("cannot write the property list into " + copy.string());
#else
    if (!list.empty()) {
        std::filesystem::path listPath = copy;
        listPath.replace_extension(".pipl");
        std::ofstream file(listPath, std::ios::binary);
        file.write(reinterpret_cast<const char*>(list.data()), static_cast<std::streamsize>(list.size()));
    }
#endif
}

ModuleCopy::~ModuleCopy()
{
    // The error_code form reports failure without throwing out of the destructor. path must still
    // be what the constructor set, because its whole parent folder is deleted.
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path(), ignored);
}

} // namespace minihost::test
