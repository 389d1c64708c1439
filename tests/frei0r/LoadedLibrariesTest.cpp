/*
 * Covers two questions the filter asks about its surroundings: whether the library calling it
 * would hand over padded rows, and where the effect module lies. The first is answered from a
 * library path and a frame width alone, with a message when the width is refused and an empty
 * optional otherwise. The second is tested on real folders, with the filter's path leading the
 * search and a symbolic link to the filter followed when needed.
 */
#include "frei0r/LoadedLibraries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace ornavel::frei0r {
namespace {

    TEST(LoadedLibraries, RefusesOnlyFfmpegWidthsItWouldPad)
    {
        struct Case {
            const char* caller;
            unsigned width;
            bool refused;
        };
        // A refusal takes both a libavfilter caller and a width that is not a multiple of 16: 1000
        // is 62 * 16 + 8 and is refused, while 1008 is 63 * 16 and passes. The same 1000 from
        // MLT's library passes.
        const Case cases[] = {
            { "/usr/lib/x86_64-linux-gnu/libavfilter.so.8", 1000, true },
            { "/usr/lib/x86_64-linux-gnu/libavfilter.so.8", 8, true },
            { "/usr/lib/x86_64-linux-gnu/libavfilter.so.8", 1008, false },
            { "/usr/lib/x86_64-linux-gnu/libavfilter.so.8", 1920, false },
            { "/usr/lib/x86_64-linux-gnu/mlt-7/libmltfrei0r.so", 1000, false },
            { "", 7, false },
        };
        for (const Case& c : cases)
            EXPECT_EQ(PaddedRowsRefusal(c.caller, c.width).has_value(), c.refused)
                << c.caller << ", width " << c.width;
    }

    TEST(LoadedLibraries, MessageNamesTheWidthAndTheWayOut)
    {
        const auto message = PaddedRowsRefusal("libavfilter.so.8", 1000);
        // The lines below dereference the optional, so an empty one has to end the test here.
        ASSERT_TRUE(message.has_value());
        EXPECT_NE(message->find("1000 pixels"), std::string::npos) << *message;
        EXPECT_NE(message->find("multiple of 16 pixels"), std::string::npos) << *message;
    }

    class EffectModulePath : public testing::Test {
    protected:
        void SetUp() override
        {
            root = std::filesystem::temp_directory_path()
                / ("ornavel-module-path-"
                    + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
            // Files left by a run that was cut short would be found by the search and change its
            // answer.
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
        EXPECT_EQ(FindEffectModule(Filter()), root / "frei0r" / ".." / kEffectModuleFile);
        // The module in the parent folder is still there, so the changed answer shows which place
        // comes first.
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

    // The built filter linked into a folder of its own: the module is found
    // beside the file the link leads to when it is not beside the link.
    TEST_F(EffectModulePath, FollowsALinkToTheFilter)
    {
        // The file has to exist, because canonical below fails on a missing path.
        Touch(Filter());
        Touch(root / kEffectModuleFile);
        const std::filesystem::path folder = root / "home" / "lib";
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(Filter(), folder / "vq_ornavel.so");
        // The temporary directory may itself be reached through a link, and the search returns the
        // resolved path once it has followed one, so the expected path is resolved too.
        const std::filesystem::path target = std::filesystem::canonical(Filter()).parent_path();
        EXPECT_EQ(FindEffectModule(folder / "vq_ornavel.so"), target / ".." / kEffectModuleFile);
        // With a module beside the link as well, the link's own folder wins over the folder it
        // leads to.
        Touch(folder / kEffectModuleFile);
        EXPECT_EQ(FindEffectModule(folder / "vq_ornavel.so"), folder / kEffectModuleFile);
    }

    TEST_F(EffectModulePath, NamesEveryPlaceWhenNoneHoldsIt)
    {
        try {
            FindEffectModule(Filter());
            FAIL() << "no module, yet one was found";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            // The message gives the places in search order and without the .. step: the parent
            // appears as root, not as root/frei0r/.. as in the returned paths.
            const std::string places
                = (root / "frei0r").string() + ", " + root.string() + ", " + (root / "ornavel").string();
            EXPECT_NE(message.find("in none of " + places), std::string::npos) << message;
        }
    }

} // namespace
} // namespace ornavel::frei0r
