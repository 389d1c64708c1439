/*
 * Checks the search that starts at the filter's own path and ends at the effect module. Each test
 * gets an empty folder tree under the temporary directory, drops one-byte files into it and
 * compares the path FindEffectModule returns. The order that comes out is the filter's own folder,
 * then its parent, then ornavel under that parent. When none of them holds the module, a
 * std::runtime_error lists all three.
 */
#include "frei0r/EffectModulePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace ornavel::frei0r {
namespace {

    class EffectModulePath : public testing::Test {
    protected:
        void SetUp() override
        {
            // The running test's name is part of the folder, so the tests of this fixture do not
            // share files.
            root = std::filesystem::temp_directory_path()
                / ("ornavel-module-path-"
                    + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root / "frei0r");
        }
        void TearDown() override { std::filesystem::remove_all(root); }
        void Touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

        std::filesystem::path root;
        std::filesystem::path Filter() const { return root / "frei0r" / "vq_ornavel.so"; }
    };

    TEST_F(EffectModulePath, PrefersTheModuleBesideTheFilter)
    {
        Touch(root / kEffectModuleFile);
        // Paths compare element by element, so the expected value has to keep the frei0r/.. detour
        // that the search leaves in.
        EXPECT_EQ(FindEffectModule(Filter()), root / "frei0r" / ".." / kEffectModuleFile);
        Touch(root / "frei0r" / kEffectModuleFile);
        EXPECT_EQ(FindEffectModule(Filter()), root / "frei0r" / kEffectModuleFile);
    }

    TEST_F(EffectModulePath, FindsTheInstalledModuleInTheLibraryFolderBesideItsOwn)
    {
        std::filesystem::create_directories(root / "ornavel");
        Touch(root / "ornavel" / kEffectModuleFile);
        EXPECT_EQ(FindEffectModule(Filter()), root / "frei0r" / ".." / "ornavel" / kEffectModuleFile);
        Touch(root / kEffectModuleFile);
        EXPECT_EQ(FindEffectModule(Filter()), root / "frei0r" / ".." / kEffectModuleFile);
    }

    TEST_F(EffectModulePath, NamesEveryPlaceWhenNoneHoldsIt)
    {
        try {
            FindEffectModule(Filter());
            FAIL() << "no module, yet one was found";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            const std::string places
                = (root / "frei0r").string() + ", " + root.string() + ", " + (root / "ornavel").string();
            EXPECT_NE(message.find("in none of " + places), std::string::npos) << message;
        }
    }

} // namespace
} // namespace ornavel::frei0r
