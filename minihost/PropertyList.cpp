// Reads a property list back by its layout: a header (16-bit word, 32-bit
// list version, 32-bit property count), then the properties back to back,
// each a vendor code, a key, an identifier, a length, that many data bytes and
// zero padding up to a multiple of 4. All integers little-endian.
#include "minihost/MiniHost.h"

#include <algorithm>
#include <cstring>

namespace minihost {

// Turns the bytes of a property list into a PropertyList, or throws LoadError at the first thing
// that does not fit. ParsePropertyList moves a ByteReader over the header and the properties,
// checks each property's own fields, then lets Decode turn the data of known keys into typed
// members, while the raw property is kept as well. Failed checks end in Malformed, so no partly
// filled list is returned. For the messages, FourCharText spells a code from its highest byte
// down, with '?' for bytes outside printable ASCII.
std::string FourCharText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

namespace {

    // Never returns, so code after a check that calls it can rely on the condition tested.
    [[noreturn]] void Malformed(const std::string& what)
    {
        throw LoadError("malformed property list: " + what);
    }

    // Keeps a reference to the bytes, so they must outlive the reader. offset_ moves only in Take
    // and never passes the end, which keeps the subtraction in remaining() from wrapping.
    class ByteReader {
    public:
        explicit ByteReader(const std::vector<uint8_t>& bytes)
            : bytes_(bytes)
        {
        }

        size_t offset() const { return offset_; }
        size_t remaining() const { return bytes_.size() - offset_; }

        const uint8_t* Take(size_t count, const char* what)
        {
            // Compared with what is left rather than by adding count to offset_, a sum that a huge
            // count could wrap round.
            if (count > remaining())
                Malformed(std::string(what) + " at byte " + std::to_string(offset_) + " needs "
                    + std::to_string(count) + " bytes, " + std::to_string(remaining()) + " are left");
            const uint8_t* at = bytes_.data() + offset_;
            offset_ += count;
            return at;
        }

        uint32_t U32(const char* what)
        {
            const uint8_t* b = Take(4, what);
            // Widened before shifting: as a plain int, a top byte of 0x80 or more would be shifted
            // into the sign bit.
            return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        }

        uint16_t U16(const char* what)
        {
            const uint8_t* b = Take(2, what);
            return static_cast<uint16_t>(b[0] | b[1] << 8);
        }

    private:
        const std::vector<uint8_t>& bytes_;
        size_t offset_ = 0;
    };

    // Rounds up to a multiple of 4: 5 becomes 8, while 4 and 0 stay as they are.
    size_t PaddedTo4(size_t length) { return (length + 3) / 4 * 4; }

    // Indexes four bytes unchecked, so callers run ExpectLength first.
    int32_t Int32Of(const Property& property)
    {
        const std::vector<uint8_t>& d = property.data;
        return static_cast<int32_t>(
            uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24);
    }

    // The parameter at is a byte offset, and the cast brings back the sign: FE FF reads as -2.
    int16_t Int16Of(const Property& property, size_t at)
    {
        return static_cast<int16_t>(property.data[at] | property.data[at + 1] << 8);
    }

    void ExpectLength(const Property& property, size_t length)
    {
        if (property.data.size() != length)
            Malformed("property '" + FourCharText(property.key) + "' has "
                + std::to_string(property.data.size()) + " data bytes, not " + std::to_string(length));
    }

    // A text: a length byte, the characters, zero bytes to a multiple of 4,
    // all counted in the property's length.
    std::string TextOf(const Property& property)
    {
        const std::vector<uint8_t>& d = property.data;
        const std::string key = FourCharText(property.key);
        if (d.empty())
            Malformed("text property '" + key + "' is empty");
        const size_t count = d[0];
        // Three characters need 4 bytes in all, four need 8. An exact match also proves that the
        // count bytes copied below are present.
        if (d.size() != PaddedTo4(1 + count))
            Malformed("text property '" + key + "' of " + std::to_string(count) + " characters has length "
                + std::to_string(d.size()) + ", not " + std::to_string(PaddedTo4(1 + count)));
        return std::string(reinterpret_cast<const char*>(d.data() + 1), count);
    }

    // A zero-terminated name filled with zero bytes.
    std::string ZeroTerminatedOf(const Property& property)
    {
        const std::vector<uint8_t>& d = property.data;
        const void* end = std::memchr(d.data(), 0, d.size());
        if (end == nullptr)
            Malformed("property '" + FourCharText(property.key) + "' holds no zero-terminated name");
        return std::string(reinterpret_cast<const char*>(d.data()),
            static_cast<size_t>(static_cast<const uint8_t*>(end) - d.data()));
    }

    constexpr uint32_t kVendor = FourCharCode("8BIM");

    // Decodes a property this host knows into the list; returns false for an
    // unknown key.
    bool Decode(const Property& property, PropertyList& list)
    {
        switch (property.key) {
        case FourCharCode("kind"):
            ExpectLength(property, 4);
            list.kind = static_cast<uint32_t>(Int32Of(property));
            return true;
        case FourCharCode("name"):
            list.name = TextOf(property);
            return true;
        case FourCharCode("catg"):
            list.category = TextOf(property);
            return true;
        case FourCharCode("8664"):
            list.entryPoint = ZeroTerminatedOf(property);
            return true;
        case FourCharCode("ePVR"):
            ExpectLength(property, 4);
            // Two 16-bit halves, the major one first: 02 00 01 00 gives major 2 and minor 1.
            list.listFormatMajor = Int16Of(property, 0);
            list.listFormatMinor = Int16Of(property, 2);
            return true;
        case FourCharCode("eSVR"):
            ExpectLength(property, 4);
            list.interfaceVersion = Int16Of(property, 0);
            list.interfaceSubVersion = Int16Of(property, 2);
            return true;
        case FourCharCode("eVER"):
            ExpectLength(property, 4);
            list.version = Int32Of(property);
            return true;
        case FourCharCode("eINF"):
            // The length counts just the 2 data bytes; ParsePropertyList has already consumed the
            // 2 padding bytes after them.
            ExpectLength(property, 2);
            list.infoFlags = Int16Of(property, 0);
            return true;
        case FourCharCode("eGLO"):
            ExpectLength(property, 4);
            list.flags = Int32Of(property);
            return true;
        case FourCharCode("eGL2"):
            ExpectLength(property, 4);
            list.flags2 = Int32Of(property);
            return true;
        case FourCharCode("eMNA"):
            list.matchName = TextOf(property);
            return true;
        case FourCharCode("eURL"):
            list.supportUrl = TextOf(property);
            return true;
        default:
            return false;
        }
    }

    // What a host needs from the list to load an effect.
    constexpr uint32_t kRequiredKeys[] = { FourCharCode("kind"), FourCharCode("name"), FourCharCode("catg"),
        FourCharCode("8664"), FourCharCode("ePVR"), FourCharCode("eSVR"), FourCharCode("eVER"), FourCharCode("eINF"),
        FourCharCode("eGLO"), FourCharCode("eGL2"), FourCharCode("eMNA"), FourCharCode("eURL") };

} // namespace

PropertyList ParsePropertyList(const std::vector<uint8_t>& bytes)
{
    PropertyList list;
    ByteReader reader(bytes);
    list.headerWord = static_cast<int16_t>(reader.U16("the header word"));
    list.listVersion = static_cast<int32_t>(reader.U32("the list version"));
    const uint32_t count = reader.U32("the property count");
    if (list.headerWord != 1)
        Malformed("header word " + std::to_string(list.headerWord) + ", expected 1");
    if (list.listVersion != 0)
        Malformed("list version " + std::to_string(list.listVersion) + ", expected 0");

    std::vector<uint32_t> seen;
    // The count is not used to reserve memory. Each property takes at least 16 bytes, so a count
    // that is too large ends in Take once the bytes run out.
    for (uint32_t i = 0; i < count; ++i) {
        Property property;
        const size_t start = reader.offset();
        property.vendor = reader.U32("a vendor code");
        // Little-endian, so a key stands reversed in the bytes: 'kind' is stored as d, n, i, k.
        property.key = reader.U32("a key");
        property.identifier = static_cast<int32_t>(reader.U32("an identifier"));
        const uint32_t length = reader.U32("a length");
        const uint8_t* data = reader.Take(length, "property data");
        property.data.assign(data, data + length);
        // The length excludes this padding: a length of 5 skips 3 bytes, a length of 8 none.
        reader.Take(PaddedTo4(length) - length, "padding");

        // Numbered from 1, with the offset of the vendor code: the first property starts at byte
        // 10, after the header's 2 + 4 + 4 bytes.
        const std::string where = "property " + std::to_string(i + 1) + " ('" + FourCharText(property.key)
            + "', byte " + std::to_string(start) + ")";
        if (property.vendor != kVendor)
            Malformed(where + " has vendor '" + FourCharText(property.vendor) + "', expected '8BIM'");
        if (property.identifier != 0)
            Malformed(where + " has identifier " + std::to_string(property.identifier) + ", expected 0");
        // Without this, a repeated key would overwrite what Decode stored from the first one.
        if (std::find(seen.begin(), seen.end(), property.key) != seen.end())
            Malformed(where + " appears twice");
        seen.push_back(property.key);
        // An unknown key is no failure: it still enters seen and properties. Decode has to run
        // before the move below empties property.
        Decode(property, list);
        list.properties.push_back(std::move(property));
    }
    if (reader.remaining() != 0)
        Malformed(
            std::to_string(reader.remaining()) + " bytes left over after property " + std::to_string(count));
    // These are the same keys that Decode handles, so in a returned list each member Decode can
    // set came from the data.
    for (uint32_t key : kRequiredKeys)
        if (std::find(seen.begin(), seen.end(), key) == seen.end())
            Malformed("no '" + FourCharText(key) + "' property");
    return list;
}

} // namespace minihost
