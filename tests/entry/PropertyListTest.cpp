#include "entry/PropertyList.h"

#include "entry/EffectInfo.h"
#include "support/PropertyListReader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ornavel::test {

namespace {

    using Bytes = std::vector<uint8_t>;

    // The project's version word as the list stores it.
    Bytes LittleEndian(int32_t word)
    {
        const auto bits = static_cast<uint32_t>(word);
        return { static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>((bits >> 8) & 0xFF),
            static_cast<uint8_t>((bits >> 16) & 0xFF), static_cast<uint8_t>(bits >> 24) };
    }

    Bytes TextBytes(const std::string& text, size_t size)
    {
        Bytes bytes(size, 0);
        bytes.at(0) = static_cast<uint8_t>(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            bytes.at(1 + i) = static_cast<uint8_t>(text[i]);
        return bytes;
    }

    struct ExpectedProperty {
        const char* key;
        Bytes data;
    };

    // The thirteen properties in their order, with the data bytes as the host
    // reads them, written out by hand.
    std::vector<ExpectedProperty> ExpectedProperties()
    {
        return {
            { "kind", { 'T', 'K', 'F', 'e' } },
            { "name", TextBytes("VQ Ornavel", 12) },
            { "catg", TextBytes("Stylize", 8) },
            { "8664", { 'M', 'a', 'i', 'n', 'E', 'n', 't', 'r', 'y', 0, 0, 0 } },
            { "ePVR", { 2, 0, 0, 0 } },
            { "eSVR", { 13, 0, 28, 0 } },
            { "eVER", LittleEndian(kVersionWord) },
            { "eINF", { 0, 0 } },
            { "eGLO", { 0x40, 0x00, 0x08, 0x02 } },
            { "eGL2", { 0x00, 0x14, 0x00, 0x08 } },
            { "eMNA", TextBytes("VQ Ornavel", 12) },
            { "eRSV", { 0, 0, 0, 0 } },
            { "eURL", TextBytes("https://support.example.org/ornavel", 36) },
        };
    }

    size_t RoundUpToFour(size_t size) { return (size + 3) / 4 * 4; }

} // namespace

TEST(PropertyList, ReadsBackExactlyAsThirteenPropertiesInOrder)
{
    const Bytes bytes = BuildPropertyList();
    EXPECT_EQ(bytes.size(), 330u); // our support address has 35 characters
    const PropertyList list = ReadPropertyList(bytes); // throws on bytes left over
    EXPECT_EQ(list.headerWord, 1);
    EXPECT_EQ(list.listVersion, 0u);

    const std::vector<ExpectedProperty> expected = ExpectedProperties();
    ASSERT_EQ(list.properties.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Property& property = list.properties[i];
        EXPECT_EQ(property.vendor, "8BIM") << i;
        EXPECT_EQ(property.key, expected[i].key) << i;
        EXPECT_EQ(property.identifier, 0u) << i;
        EXPECT_EQ(property.data, expected[i].data) << property.key;
    }
}

TEST(PropertyList, FourCharacterCodesReadBackwardsInTheBytes)
{
    // The reader decodes codes the same way the builder encodes them, so the
    // byte order is checked on the raw bytes: the first property's vendor,
    // key and kind.
    const Bytes bytes = BuildPropertyList();
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(std::string(bytes.begin() + 10, bytes.begin() + 14), "MIB8");
    EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 18), "dnik");
    EXPECT_EQ(std::string(bytes.begin() + 26, bytes.begin() + 30), "TKFe");
}

TEST(PropertyList, OnlyTheInformationFlagsArePadded)
{
    for (const Property& property : ReadPropertyList(BuildPropertyList()).properties) {
        EXPECT_EQ(property.padding, property.key == "eINF" ? 2u : 0u) << property.key;
        if (property.key != "eINF") {
            EXPECT_EQ(property.data.size() % 4, 0u) << property.key;
        }
    }
}

TEST(PropertyList, AddressLengthSetsTheLastPropertyAndTheSize)
{
    // 294 bytes before the address's data; the text fills to a multiple of 4.
    for (size_t length : { 0u, 1u, 2u, 3u, 4u, 35u, 36u, 254u, 255u }) {
        const std::string address(length, 'a');
        const Bytes bytes = BuildPropertyList(address);
        const PropertyList list = ReadPropertyList(bytes);
        const Property& url = FindProperty(list, "eURL");
        EXPECT_EQ(url.data.size(), RoundUpToFour(1 + length)) << length;
        EXPECT_EQ(DataText(url), address) << length;
        EXPECT_EQ(bytes.size(), 294 + RoundUpToFour(1 + length)) << length;
    }
    EXPECT_EQ(BuildPropertyList(std::string(35, 'x')).size(), 330u);
    // A length byte cannot count more.
    EXPECT_THROW(BuildPropertyList(std::string(256, 'a')), std::length_error);
}

TEST(PropertyListReader, RefusesListsThatBreakTheRules)
{
    const Bytes good = BuildPropertyList();
    Bytes longer = good;
    longer.push_back(0);
    Bytes shorter(good.begin(), good.end() - 1);
    Bytes dirtyPadding = good;
    // eINF's two padding bytes sit right after its two data bytes.
    const size_t eINFData = 10 + 16 * 8 + (4 + 12 + 8 + 12 + 4 + 4 + 4);
    ASSERT_EQ(std::string(good.begin() + eINFData - 12, good.begin() + eINFData - 8), "FNIe");
    dirtyPadding[eINFData + 2] = 1;
    for (const Bytes& bad : { longer, shorter, dirtyPadding })
        EXPECT_THROW(ReadPropertyList(bad), std::runtime_error);
}

} // namespace ornavel::test
