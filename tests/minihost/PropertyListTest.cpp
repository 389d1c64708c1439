/*
 * Parses the module's own property list, checks each value and writes the properties back to see
 * that the bytes agree. That round trip is what lets the second test trust WritePropertyList: it
 * takes the parsed properties, spoils one thing, writes them out and expects ParsePropertyList to
 * throw a LoadError that says what is wrong.
 */
#include "entry/EffectInfo.h"
#include "minihost/MiniHost.h"
#include "minihost/TestModule.h"

#include <gtest/gtest.h>

#include <functional>

namespace minihost {
namespace {

    using test::ModulePropertyList;
    using test::WritePropertyList;

    TEST(PropertyList, ReadsTheModulesListExactly)
    {
        const PropertyList list = ParsePropertyList(ModulePropertyList());
        EXPECT_EQ(list.properties.size(), 13u);
        EXPECT_EQ(list.kind, FourCharCode("eFKT"));
        EXPECT_EQ(list.name, "VQ Ornavel");
        EXPECT_EQ(list.matchName, "VQ Ornavel");
        EXPECT_EQ(list.category, "Stylize");
        EXPECT_EQ(list.entryPoint, "MainEntry");
        EXPECT_EQ(list.listFormatMajor, 2);
        EXPECT_EQ(list.listFormatMinor, 0);
        EXPECT_EQ(list.interfaceVersion, 13);
        EXPECT_EQ(list.interfaceSubVersion, 28);
        EXPECT_EQ(list.version, ornavel::kVersionWord);
        EXPECT_EQ(list.flags, 0x02080040);
        EXPECT_EQ(list.flags2, 0x08001400);
        EXPECT_FALSE(list.supportUrl.empty());
        // Written back by the same layout, the bytes are the same.
        EXPECT_EQ(WritePropertyList(list.properties), ModulePropertyList());
    }

    // Returns a pointer into the vector, good only until the vector grows, or null when the key is
    // absent. The callers below use it unchecked, so they may ask only for keys the module's list
    // has. The array type admits four characters and the terminator, so a key of another length
    // does not compile.
    Property* Find(std::vector<Property>& properties, const char (&key)[5])
    {
        for (Property& p : properties)
            if (p.key == FourCharCode(key))
                return &p;
        return nullptr;
    }

    TEST(PropertyList, SaysWhatIsMalformed)
    {
        const std::vector<Property> good = ParsePropertyList(ModulePropertyList()).properties;
        struct Case {
            const char* fault;
            // A function rather than finished bytes, so each list is built inside the loop, under
            // the trace that names its fault. The lambdas hold good by reference, so it must
            // outlive the cases.
            std::function<std::vector<uint8_t>()> bytes;
            const char* message;
        };
        // Two kinds of damage: bytes changed after writing, and properties or header words changed
        // before it. The count of 14 is one more than the 13 properties present, so the reader
        // looks for another one past the end.
        const Case cases[] = {
            { "cut short",
                [&] {
                    auto bytes = WritePropertyList(good);
                    bytes.pop_back();
                    return bytes;
                },
                "needs" },
            { "a byte too many",
                [&] {
                    auto bytes = WritePropertyList(good);
                    bytes.push_back(0);
                    return bytes;
                },
                "1 bytes left over" },
            { "wrong header word", [&] { return WritePropertyList(good, 2); }, "header word 2" },
            { "count past the properties", [&] { return WritePropertyList(good, 1, 0, 14); }, "needs" },
            { "a property missing",
                [&] {
                    auto props = good;
                    props.pop_back(); // eURL
                    return WritePropertyList(props);
                },
                "no 'eURL'" },
            { "text length not padded",
                [&] {
                    auto props = good;
                    // One byte less leaves the data short of its padded length, and the message
                    // has to name the property.
                    Find(props, "name")->data.pop_back();
                    return WritePropertyList(props);
                },
                "'name'" },
            { "version of the wrong length",
                [&] {
                    auto props = good;
                    // Eight bytes is still a whole number of words, so only a length rule for this
                    // very key can refuse it.
                    Find(props, "eVER")->data.resize(8);
                    return WritePropertyList(props);
                },
                "'eVER' has 8 data bytes" },
            { "another vendor",
                [&] {
                    auto props = good;
                    props[3].vendor = FourCharCode("ABCD");
                    return WritePropertyList(props);
                },
                "vendor 'ABCD'" },
            { "a key twice",
                [&] {
                    auto props = good;
                    // Appended through the normal writer, so the count and lengths agree with the
                    // contents and the repeated key is the only fault. A vector allows push_back
                    // of its own element.
                    props.push_back(props[1]);
                    return WritePropertyList(props);
                },
                "appears twice" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fault);
            EXPECT_MESSAGE(LoadError, ParsePropertyList(c.bytes()), c.message);
        }
    }

} // namespace
} // namespace minihost
