// Reads a property list back by the host's rules, independently of the code
// that builds it: every field is decoded from the bytes, and anything that
// breaks a rule (a short read, non-zero padding, bytes left over) throws
// std::runtime_error saying what and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ornavel::test {

struct Property {
    std::string vendor; // four-character codes, first character first
    std::string key;
    uint32_t identifier = 0;
    std::vector<uint8_t> data; // the length field's worth of bytes
    size_t padding = 0; // zero bytes after the data, not counted in its length
};

struct PropertyList {
    uint16_t headerWord = 0;
    uint32_t listVersion = 0;
    std::vector<Property> properties; // as many as the header's count says
};

PropertyList ReadPropertyList(const std::vector<uint8_t>& bytes);

// The property with this key; throws when there is none.
const Property& FindProperty(const PropertyList& list, const std::string& key);

// Decoders of a property's data; each throws unless the data has exactly the
// size its rule gives.
uint16_t DataWord16(const Property& property);
uint32_t DataWord32(const Property& property);
uint16_t DataFirstHalf(const Property& property); // two 16-bit numbers, the first named first
uint16_t DataSecondHalf(const Property& property);
std::string DataFourCharCode(const Property& property);
std::string DataText(const Property& property); // length byte, characters, zeros to a multiple of 4
std::string DataTerminatedName(const Property& property); // characters, zeros to a multiple of 4

// A four-character code's text from its 32-bit value (first character most
// significant).
std::string FourCharText(uint32_t code);

} // namespace ornavel::test
