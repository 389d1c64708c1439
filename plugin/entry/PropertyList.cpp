#include "entry/PropertyList.h"

#include "entry/EffectInfo.h"

#include <algorithm>
#include <stdexcept>

namespace ornavel {

namespace {

    using Bytes = std::vector<uint8_t>;

    inline constexpr uint16_t kHeaderWord = 1;
    inline constexpr uint32_t kListVersion = 0;
    inline constexpr uint32_t kVendorCode = FourCharCode("8BIM");
    inline constexpr uint32_t kPropertyIdentifier = 0;

    // "eSVR" holds the interface version and sub-version as 16-bit halves.
    static_assert(kInterfaceVersion >= 0 && kInterfaceVersion <= 0xFFFF);
    static_assert(kInterfaceSubVersion >= 0 && kInterfaceSubVersion <= 0xFFFF);

    void PutLE16(Bytes& out, uint16_t value)
    {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }

    // Four-character codes go through here too: stored as a little-endian
    // word with the first character most significant, their bytes read
    // backwards.
    void PutLE32(Bytes& out, uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(value >> shift));
    }

    // Zero bytes after data of this size up to the next multiple of four.
    size_t PaddingAfter(size_t size) { return (4 - size % 4) % 4; }

    Bytes Word16(uint16_t value)
    {
        Bytes data;
        PutLE16(data, value);
        return data;
    }

    Bytes Word32(uint32_t value)
    {
        Bytes data;
        PutLE32(data, value);
        return data;
    }

    // Two 16-bit numbers, the first named first.
    Bytes Halves(uint16_t first, uint16_t second)
    {
        Bytes data;
        PutLE16(data, first);
        PutLE16(data, second);
        return data;
    }

    // A text: one length byte, the characters, zero bytes up to a multiple of
    // four. The zero bytes belong to the data.
    Bytes Text(std::string_view text)
    {
        if (text.size() > 255)
            throw std::length_error("property list text longer than 255 characters");
        Bytes data(1 + text.size() + PaddingAfter(1 + text.size()), 0);
        data[0] = static_cast<uint8_t>(text.size());
        std::copy(text.begin(), text.end(), data.begin() + 1);
        return data;
    }

    // A zero-terminated name filled with zero bytes to a multiple of four.
    Bytes TerminatedName(std::string_view name)
    {
        Bytes data(name.size() + 1 + PaddingAfter(name.size() + 1), 0);
        std::copy(name.begin(), name.end(), data.begin());
        return data;
    }

    // Vendor code, key, identifier, length, the data, and zero bytes up to a
    // multiple of four that the length does not count.
    void PutProperty(Bytes& out, uint32_t& count, uint32_t key, const Bytes& data)
    {
        PutLE32(out, kVendorCode);
        PutLE32(out, key);
        PutLE32(out, kPropertyIdentifier);
        PutLE32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), PaddingAfter(data.size()), 0);
        ++count;
    }

} // namespace

std::vector<uint8_t> BuildPropertyList(std::string_view supportUrl)
{
    Bytes properties;
    uint32_t count = 0;
    PutProperty(properties, count, FourCharCode("kind"), Word32(static_cast<uint32_t>(kEffectKind)));
    PutProperty(properties, count, FourCharCode("name"), Text(kEffectName));
    PutProperty(properties, count, FourCharCode("catg"), Text(kCategory));
    // The entry point for 64-bit x86 Windows.
    PutProperty(properties, count, FourCharCode("8664"), TerminatedName(kEntryPointName));
    PutProperty(properties, count, FourCharCode("ePVR"),
        Halves(kPropertyListVersionMajor, kPropertyListVersionMinor));
    PutProperty(properties, count, FourCharCode("eSVR"),
        Halves(static_cast<uint16_t>(kInterfaceVersion), static_cast<uint16_t>(kInterfaceSubVersion)));
    PutProperty(properties, count, FourCharCode("eVER"), Word32(static_cast<uint32_t>(kVersionWord)));
    PutProperty(properties, count, FourCharCode("eINF"), Word16(kInformationFlags));
    PutProperty(properties, count, FourCharCode("eGLO"), Word32(static_cast<uint32_t>(kFlagsWord)));
    PutProperty(properties, count, FourCharCode("eGL2"), Word32(static_cast<uint32_t>(kFlags2Word)));
    PutProperty(properties, count, FourCharCode("eMNA"), Text(kMatchName));
    PutProperty(properties, count, kReservedInfoKey, Word32(0));
    PutProperty(properties, count, FourCharCode("eURL"), Text(supportUrl));

    Bytes list;
    PutLE16(list, kHeaderWord);
    PutLE32(list, kListVersion);
    PutLE32(list, count);
    list.insert(list.end(), properties.begin(), properties.end());
    return list;
}

std::vector<uint8_t> BuildPropertyList() { return BuildPropertyList(kSupportUrl); }

} // namespace ornavel
