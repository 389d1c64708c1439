// Loads the built DLL as the host does: from its file, the two entry points
// by name, and the property list from the module's resources; then checks
// that the list, the registration and global set-up say the same.
#include "host/HostInterface.h"
#include "support/FakeHost.h"
#include "support/PropertyListReader.h"
#include "support/RegistrationRecorder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace ornavel::test {

namespace {

    // The DLL sits beside this test program.
    std::wstring ModulePath()
    {
        std::vector<wchar_t> path(MAX_PATH);
        DWORD length = 0;
        // On truncation the call returns the buffer size, so the buffer doubles until the path
        // fits: 260, 520 and so on.
        while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())))
            == path.size())
            path.resize(path.size() * 2);
        std::wstring folder(path.data(), length);
        // Keeps the last separator. With none, npos + 1 wraps to 0 and the DLL's bare name is
        // left.
        folder.erase(folder.find_last_of(L"\\/") + 1);
        return folder + L"VQOrnavel.dll";
    }

    template <typename Function> Function Export(HMODULE module, const char* name)
    {
        // Gives null for a name the DLL does not export, so callers check the result before using
        // it.
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

    class WindowsModule : public ::testing::Test {
    protected:
        // Each test gets its own fixture, so the DLL is loaded and freed once per test. A failed
        // load ends SetUp and skips the test body, but TearDown still runs, hence its null check.
        void SetUp() override
        {
            module = LoadLibraryW(ModulePath().c_str());
            ASSERT_NE(module, nullptr) << "LoadLibrary failed, error " << GetLastError();
            mainEntry = Export<MainEntryFunction>(module, "MainEntry");
            pluginDataEntry = Export<PluginDataEntryFunction>(module, "PluginDataEntryFunction2");
        }

        void TearDown() override
        {
            if (module != nullptr)
                FreeLibrary(module);
        }

        // The resource "PIPL" 16000 in English (United States).
        std::vector<uint8_t> PropertyListResource() const
        {
            const HRSRC found = FindResourceExW(
                module, L"PIPL", MAKEINTRESOURCEW(16000), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
            if (found == nullptr)
                return {};
            const HGLOBAL loaded = LoadResource(module, found);
            const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
            if (bytes == nullptr)
                return {};
            // The locked bytes belong to the module and go when it is freed, so they are copied
            // out.
            return std::vector<uint8_t>(bytes, bytes + SizeofResource(module, found));
        }

        HMODULE module = nullptr;
        // Both entry points are valid only while the DLL is loaded.
        MainEntryFunction mainEntry = nullptr;
        PluginDataEntryFunction pluginDataEntry = nullptr;
    };

} // namespace

TEST_F(WindowsModule, ResolvesBothEntryPointsByName)
{
    EXPECT_NE(mainEntry, nullptr);
    EXPECT_NE(pluginDataEntry, nullptr);
}

TEST_F(WindowsModule, PropertyListResourceAgreesWithRegistrationAndGlobalSetup)
{
    // A null entry point would crash the calls below, so these checks end the test.
    ASSERT_NE(pluginDataEntry, nullptr);
    ASSERT_NE(mainEntry, nullptr);

    Registration registration;
    EXPECT_EQ(pluginDataEntry(&registration, RecordRegistration), kHostErrNone);
    EXPECT_EQ(registration.calls, 1);
    EXPECT_EQ(registration.name, "VQ Ornavel");
    EXPECT_EQ(registration.entryPointName, "MainEntry");

    FakeHost host;
    // Both commands work on the same callResult, which is compared with the list further down, so
    // they must run before Disagreements.
    EXPECT_EQ(mainEntry(kCommandGlobalSetup, &host.callInfo, &host.callResult, nullptr, nullptr, nullptr),
        kHostErrNone);
    EXPECT_EQ(
        mainEntry(kCommandAbout, &host.callInfo, &host.callResult, nullptr, nullptr, nullptr), kHostErrNone);

    const std::vector<uint8_t> bytes = PropertyListResource();
    ASSERT_FALSE(bytes.empty()) << "no PIPL 16000 resource in English (United States)";
    // This size and the 13 properties are fixed numbers: adding or removing a property in the
    // module means changing them too.
    EXPECT_EQ(bytes.size(), 330u);
    const PropertyList list = ReadPropertyList(bytes);
    EXPECT_EQ(list.properties.size(), 13u);
    const std::vector<std::string> found
        = Disagreements(list, registration, host.callResult, host.callResult.message);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST_F(WindowsModule, NullRegistrationCallbackGives516)
{
    // With no callback to register through, the entry point must return an error instead of
    // calling it.
    ASSERT_NE(pluginDataEntry, nullptr);
    EXPECT_EQ(pluginDataEntry(nullptr, nullptr), kHostErrInternal);
}

} // namespace ornavel::test
