/*
 * Loads the module through Module::Load and checks both what it reports about itself and how
 * loading fails. Tests that need only a sound module share the one from LoadedModule, while those
 * that damage something work on a ModuleCopy, a file with a property list of their choosing.
 * Failing start-up commands are brought about with Faults passed to Load. Refusals are matched on
 * part of the message, so the wording in the cases is part of what is tested. The last test needs
 * no further loading and puts parameter values through Validate.
 */
#include "entry/EffectInfo.h"
#include "minihost/MiniHost.h"
#include "minihost/TestModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace minihost {
namespace {

    using test::LoadedModule;
    using test::ModuleCopy;
    using test::ModulePropertyList;

    TEST(Module, LoadsAndKeepsWhatTheModuleSaysAboutItself)
    {
        const Module& module = LoadedModule();
        const Registration& reg = module.registration();
        EXPECT_EQ(reg.name, "VQ Ornavel");
        EXPECT_EQ(reg.matchName, "VQ Ornavel");
        EXPECT_EQ(reg.category, "Stylize");
        EXPECT_EQ(reg.entryPoint, "MainEntry");
        EXPECT_EQ(reg.kind, 0x65464B54);
        EXPECT_EQ(reg.interfaceVersion, 13);
        EXPECT_EQ(reg.interfaceSubVersion, 28);
        EXPECT_EQ(reg.supportUrl, module.propertyList().supportUrl);
        EXPECT_EQ(module.globalSetup().version, ornavel::kVersionWord);
        EXPECT_EQ(module.globalSetup().flags, 0x02080040);
        EXPECT_EQ(module.globalSetup().flags2, 0x08001400);
        // The space after the minor version is needed: without it a search for "1.1" would also be
        // satisfied by "1.12".
        EXPECT_NE(
            module.aboutText().find(std::string("VQ Ornavel, v") + std::to_string(ornavel::kMajorVersion)
                + "." + std::to_string(ornavel::kMinorVersion) + " "),
            std::string::npos)
            << module.aboutText();
        EXPECT_NE(module.mainEntry(), nullptr);

        // The count is one higher than the list is long because index 0 at check-out is the input
        // layer. params[0] is therefore parameter 1.
        ASSERT_EQ(module.parameters().size(), 5u);
        EXPECT_EQ(module.paramCount(), 6);
        const std::vector<ParameterDefinition>& params = module.parameters();
        EXPECT_EQ(params[0].name, "Center");
        // Sliders hold 16.16 fixed point, so a limit of 1000 is stored as 65536000.
        EXPECT_EQ(params[1].record.value.fixedSlider.validMax, 1000 * 65536);
        ASSERT_EQ(params[2].choices.size(), 9u);
        // Popup values count from 1 and choices from 0, so the default of 6 below is choices[5],
        // "Flower".
        EXPECT_EQ(params[2].choices[5], "Flower");
        EXPECT_EQ(params[2].record.value.popup.defaultValue, 6);
        EXPECT_EQ(params[4].name, "");
        EXPECT_EQ(params[4].label, "Floating Center");
    }

    TEST(Module, SaysWhyItCannotLoad)
    {
        EXPECT_MESSAGE(LoadError, Module::Load("no-such-folder/VQOrnavel.module"), "no-such-folder");
        EXPECT_MESSAGE(
            LoadError, Module::Load(test::EmptyModulePath()), "exports no PluginDataEntryFunction2");
        // Here the file is a full module with an empty list put in, so loading gets further than
        // with the empty module above and stops at the list.
        const ModuleCopy withoutList({});
        EXPECT_MESSAGE(LoadError, Module::Load(withoutList.path), "property list");
    }

#if !defined(_WIN32)
    // A module file cut short is refused with a message; mapped as it is, it
    // would kill the host with SIGBUS as soon as a missing page is touched.
    TEST(Module, RefusesAModuleFileCutShort)
    {
        const uintmax_t whole = std::filesystem::file_size(test::ModulePath());
        // From almost nothing to a single byte short, which must be noticed too. The fixed sizes
        // have to stay below the module's own size, because resize_file would lengthen a shorter
        // file instead of cutting it.
        for (const uintmax_t kept : { uintmax_t(100), uintmax_t(20000), whole / 2, whole - 1 }) {
            // A new copy each round, so that every cut starts from the full length and the real
            // module file stays whole.
            const ModuleCopy copy(ModulePropertyList());
            std::filesystem::resize_file(copy.path, kept);
            EXPECT_MESSAGE(LoadError, Module::Load(copy.path),
                "the file is cut short: it holds " + std::to_string(kept) + " bytes");
        }
    }
#endif

    // Overwrites the bytes of `from` with `to` (same length) where they first
    // stand in the list.
    std::vector<uint8_t> Replaced(std::vector<uint8_t> list, const std::string& from, const std::string& to)
    {
        // Equal length matters: the copy writes to.size() bytes from the match on, so a longer
        // text would overwrite what follows or run past the end, and a shorter one would leave a
        // tail of the old.
        const auto at = std::search(list.begin(), list.end(), from.begin(), from.end());
        EXPECT_NE(at, list.end()) << from;
        // EXPECT_NE records the failure but does not stop, so the end iterator must not be written
        // through.
        if (at != list.end())
            std::copy(to.begin(), to.end(), at);
        return list;
    }

    // A property's data word, found by its key (stored backwards).
    std::vector<uint8_t> WithWord(std::vector<uint8_t> list, const std::string& reversedKey, uint32_t value)
    {
        const auto at = std::search(list.begin(), list.end(), reversedKey.begin(), reversedKey.end());
        EXPECT_NE(at, list.end()) << reversedKey;
        // The data word starts 12 bytes after the start of the key, past the key's own four bytes
        // and eight more. It is written low byte first: 0x000D0601 becomes 01 06 0D 00.
        if (at != list.end())
            for (int i = 0; i < 4; ++i)
                at[12 + i] = static_cast<uint8_t>(value >> (8 * i));
        return list;
    }

    TEST(Module, RefusesAPropertyListThatDisagrees)
    {
        struct Case {
            std::vector<uint8_t> list;
            const char* message;
        };
        const std::vector<uint8_t> good = ModulePropertyList();
        // Every list stays well formed and differs from the good one in one value, so it is the
        // comparison with the module that has to refuse it, not the parser.
        const Case cases[] = {
            { Replaced(good, "Stylize", "Stylish"),
                "disagree on the category: \"Stylish\" in the property list, "
                "\"Stylize\" in registration" },
            { Replaced(good, "MainEntry", "MainEntrX"), "exports no MainEntrX" },
            { WithWord(good, "REVe", 0x000D0601), "disagree on the version word" },
            { WithWord(good, "OLGe", 0x02080000), "disagree on the flags word" },
            { WithWord(good, "2LGe", 0), "disagree on the second flags word" },
            { WithWord(good, "dnik", FourCharCode("eFKX")), "not an effect" },
        };
        for (const Case& c : cases) {
            const ModuleCopy copy(c.list);
            EXPECT_MESSAGE(LoadError, Module::Load(copy.path), c.message);
        }
        // The same bytes unchanged load.
        const ModuleCopy copy(good);
        // Shows that making and loading a copy works as such, so the refusals above come from the
        // changed bytes.
        EXPECT_NO_THROW(Module::Load(copy.path));
    }

    TEST(Module, ReportsAStartUpCommandThatFails)
    {
        Faults registration;
        // No code is set for this fault, yet the message must carry 1001. The second fault sets 77
        // and must see that number come through unchanged.
        registration.failRegistration = true;
        EXPECT_MESSAGE(
            LoadError, Module::Load(test::ModulePath(), registration), "registration failed with code 1001");

        Faults third;
        third.failParamRegistrationAt = 2;
        third.code = 77;
        EXPECT_MESSAGE(
            LoadError, Module::Load(test::ModulePath(), third), "parameter set-up failed with code 77");
    }

    TEST(Module, ValidatesEachParameterAgainstItsRange)
    {
        const Module& module = LoadedModule();
        struct Case {
            // Changes one field of a default EffectParams, so the message must come from that
            // field.
            std::function<void(EffectParams&)> set;
            const char* message;
        };
        const Case cases[] = {
            { [](EffectParams& p) { p.size = 0.5; }, "Size: 0.5 is outside its valid range 1 to 1000" },
            { [](EffectParams& p) { p.size = 1000.5; }, "Size" },
            { [](EffectParams& p) {
                 // The first keyframe is valid and the second is not, so checking only the start
                 // value would miss it. The message has to name the frame.
                 p.size = Animated({ { 0, 20 }, { 3, 2000 } });
             },
                "Size: 2000 at frame 3" },
            { [](EffectParams& p) { p.mirroring = 0; }, "Mirroring" },
            { [](EffectParams& p) { p.mirroring = 10; }, "Mirroring" },
            { [](EffectParams& p) { p.mirroring = 2.5; },
                "Mirroring: 2.5 must be a whole number from 1 to 9" },
            { [](EffectParams& p) { p.rotation = std::nan(""); }, "Rotation" },
            { [](EffectParams& p) { p.rotation = -32768; }, "Rotation" },
            { [](EffectParams& p) {
                 // 32768 is the first whole number too large for signed 16.16, where it would need
                 // the raw value 2147483648. At the other end -32768 is refused as well, although
                 // it would fit.
                 p.center = Point { 32768, 0 };
             },
                "Center x" },
            { [](EffectParams& p) {
                 p.center = Point { 0, INFINITY };
             },
                "Center y" },
            { [](EffectParams& p) { p.floating = 2; }, "Floating Center" },
        };
        for (const Case& c : cases) {
            EffectParams params;
            c.set(params);
            EXPECT_MESSAGE(InputError, module.Validate(params), c.message);
        }
        // The accepted side of the same limits: size reaches both 1 and 1000 through its
        // keyframes, and the rest sit at or near an end of their range. A check that is too strict
        // fails here.
        EffectParams edges;
        edges.size = Animated({ { 0, 1 }, { 9, 1000 } });
        edges.mirroring = 9;
        edges.rotation = -32767.5;
        edges.center = Point { -32767, 32767 };
        edges.floating = 1;
        EXPECT_NO_THROW(module.Validate(edges));
    }

} // namespace
} // namespace minihost
