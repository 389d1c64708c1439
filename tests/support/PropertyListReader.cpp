/*
 * Decodes a property list from raw bytes in one forward pass and then interprets single properties
 * on request. ReadPropertyList moves a Cursor over the bytes, whose bounds check turns a short
 * list into an exception. The result owns copies of the data, so the input may go away afterwards.
 * FindProperty picks a property, and the Data functions check its size and fill bytes before they
 * return a value.
 */
#include "support/PropertyListReader.h"

#include <stdexcept>

namespace ornavel::test {

namespace {

    // Goes from the last byte to the first, so bytes 01 02 give 0x0201. Sizes above four would
    // push the high bytes out; the callers here use 2 and 4. No bytes give 0.
    uint32_t DecodeLittleEndian(const std::vector<uint8_t>& bytes)
    {
        uint32_t value = 0;
        for (size_t i = bytes.size(); i-- > 0;)
            value = (value << 8) | bytes[i];
        return value;
    }

    // Holds a reference to the bytes, which must outlive it. The offset never passes the end, so
    // Left cannot wrap below zero.
    class Cursor {
    public:
        explicit Cursor(const std::vector<uint8_t>& bytes)
            : bytes_(bytes)
        {
        }

        size_t Left() const { return bytes_.size() - offset_; }

        std::vector<uint8_t> Take(size_t size, const char* what)
        {
            // Compared with what is left, not by adding to the offset, so a huge length cannot
            // overflow the sum. It also throws before any memory is set aside for that length.
            if (size > Left())
                throw std::runtime_error(std::string("property list ends inside ") + what + " at offset "
                    + std::to_string(offset_));
            std::vector<uint8_t> taken(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + size));
            offset_ += size;
            return taken;
        }

        uint32_t LittleEndian(size_t size, const char* what) { return DecodeLittleEndian(Take(size, what)); }

    private:
        const std::vector<uint8_t>& bytes_;
        size_t offset_ = 0;
    };

    uint32_t LittleEndianOf(const Property& property, size_t size)
    {
        if (property.data.size() != size)
            throw std::runtime_error("property " + property.key + " holds "
                + std::to_string(property.data.size()) + " bytes, not " + std::to_string(size));
        return DecodeLittleEndian(property.data);
    }

    // 5 becomes 8, while 8 and 0 stay as they are.
    size_t RoundUpToFour(size_t size) { return (size + 3) / 4 * 4; }

    void RequireZeros(const Property& property, size_t from)
    {
        for (size_t i = from; i < property.data.size(); ++i)
            if (property.data[i] != 0)
                throw std::runtime_error("property " + property.key + ": non-zero fill byte");
    }

} // namespace

std::string FourCharText(uint32_t code)
{
    return { static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
        static_cast<char>(code) };
}

// The reads must stay in this order, since each one starts where the last one ended.
PropertyList ReadPropertyList(const std::vector<uint8_t>& bytes)
{
    Cursor cursor(bytes);
    PropertyList list;
    list.headerWord = static_cast<uint16_t>(cursor.LittleEndian(2, "the header word"));
    list.listVersion = cursor.LittleEndian(4, "the list version");
    const uint32_t count = cursor.LittleEndian(4, "the property count");
    for (uint32_t i = 0; i < count; ++i) {
        Property property;
        property.vendor = FourCharText(cursor.LittleEndian(4, "a vendor code"));
        property.key = FourCharText(cursor.LittleEndian(4, "a key"));
        property.identifier = cursor.LittleEndian(4, "an identifier");
        const uint32_t length = cursor.LittleEndian(4, "a length");
        property.data = cursor.Take(length, "a property's data");
        // The stored length leaves the padding out: a length of 6 is followed by 2 more bytes,
        // which have to be taken here or the next property would be read from the wrong place.
        property.padding = RoundUpToFour(length) - length;
        for (uint8_t byte : cursor.Take(property.padding, "a property's padding"))
            if (byte != 0)
                throw std::runtime_error("property " + property.key + ": non-zero padding");
        list.properties.push_back(std::move(property));
    }
    if (cursor.Left() != 0)
        throw std::runtime_error(std::to_string(cursor.Left()) + " bytes left after the last property");
    return list;
}

// Returns the first match when a key occurs twice. The reference points into the list, so the list
// must outlive it.
const Property& FindProperty(const PropertyList& list, const std::string& key)
{
    for (const Property& property : list.properties)
        if (property.key == key)
            return property;
    throw std::runtime_error("no property " + key);
}

uint16_t DataWord16(const Property& property) { return static_cast<uint16_t>(LittleEndianOf(property, 2)); }
uint32_t DataWord32(const Property& property) { return LittleEndianOf(property, 4); }
// The first number is the low half: bytes 0D 00 02 00 read as 0x0002000D, which gives 13 here and
// 2 from DataSecondHalf.
uint16_t DataFirstHalf(const Property& property)
{
    return static_cast<uint16_t>(LittleEndianOf(property, 4));
}
uint16_t DataSecondHalf(const Property& property)
{
    return static_cast<uint16_t>(LittleEndianOf(property, 4) >> 16);
}
std::string DataFourCharCode(const Property& property) { return FourCharText(LittleEndianOf(property, 4)); }

// The first byte is the character count. Five characters need 8 bytes in all: the count, the text
// and two zeros. A count of 0 with three zeros gives an empty string, whereas no data at all
// throws.
std::string DataText(const Property& property)
{
    if (property.data.empty())
        throw std::runtime_error("property " + property.key + ": empty text");
    const size_t length = property.data[0];
    if (property.data.size() != RoundUpToFour(1 + length))
        throw std::runtime_error("property " + property.key + ": text of " + std::to_string(length)
            + " characters in " + std::to_string(property.data.size()) + " bytes");
    RequireZeros(property, 1 + length);
    return std::string(
        property.data.begin() + 1, property.data.begin() + 1 + static_cast<std::ptrdiff_t>(length));
}

// The name ends at the first zero, and at least one zero is required: three characters fit in 4
// bytes, but four need 8. The size must be the smallest multiple of 4 that holds both.
std::string DataTerminatedName(const Property& property)
{
    size_t length = 0;
    while (length < property.data.size() && property.data[length] != 0)
        ++length;
    if (length == property.data.size() || property.data.size() != RoundUpToFour(length + 1))
        throw std::runtime_error(
            "property " + property.key + ": name not terminated and filled to a multiple of 4");
    RequireZeros(property, length);
    return std::string(property.data.begin(), property.data.begin() + static_cast<std::ptrdiff_t>(length));
}

} // namespace ornavel::test
