// The property list: the resource from which the host learns what the module
// holds before it sends any command. Built from EffectInfo.h, the same
// constants registration and global set-up report, at build time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ornavel {

// The resource's type, identifier and language (English, United States).
inline constexpr const char* kPropertyListResourceType = "PIPL";
inline constexpr int kPropertyListResourceId = 16000;
inline constexpr int kPropertyListLanguage = 1033;

// The list's bytes, little-endian: a header (16-bit 1, 32-bit list version 0,
// 32-bit property count 13) and thirteen properties back to back. supportUrl
// is the text of "eURL"; the module ships with kSupportUrl. Throws
// std::length_error for a text longer than its length byte can count.
std::vector<uint8_t> BuildPropertyList(std::string_view supportUrl);
std::vector<uint8_t> BuildPropertyList();

} // namespace ornavel
