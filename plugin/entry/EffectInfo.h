// What the module says about itself. Registration, the property list, global
// set-up and the about text all read these, so they cannot disagree.
#pragma once

#include "entry/EffectVersion.h"
#include "host/HostInterface.h"

#include <cstdint>

namespace ornavel {

inline constexpr const char* kEffectName = "VQ Ornavel";
inline constexpr const char* kMatchName = "VQ Ornavel";
inline constexpr const char* kCategory = "Stylize";
inline constexpr const char* kEntryPointName = "MainEntry";
inline constexpr const char* kProductLine = "Verquin Effects HD 1.8.9";
inline constexpr const char* kPlatformText = "Win x64";
inline constexpr const char* kDescription
    = "Copyright 2026 Verquin Effects.\r\rKaleidoscope pattern generator.";
// Neutral placeholder of our own; the same text reaches the registration
// callback and the property list.
inline constexpr const char* kSupportUrl = "https://support.example.org/ornavel";

// Major, minor, fix and build come from the project version (EffectVersion.h,
// generated); the stage, 3, marks a release.
inline constexpr int32_t kStageVersion = 3;

// The host's packing of a version number into one word, and its unpacking
// (what a host shows of a module's word): build in bits 0-8, stage in 9-10,
// fix in 11-14, minor in 15-18, major from bit 19 (up to 4095, so the word
// stays positive).
struct VersionFields {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t fix = 0;
    int32_t stage = 0;
    int32_t build = 0;

    friend constexpr bool operator==(const VersionFields&, const VersionFields&) = default;
};

constexpr bool FitsVersionWord(const VersionFields& v)
{
    return v.major >= 0 && v.major < (1 << 12) && v.minor >= 0 && v.minor < (1 << 4) && v.fix >= 0
        && v.fix < (1 << 4) && v.stage >= 0 && v.stage < (1 << 2) && v.build >= 0 && v.build < (1 << 9);
}

constexpr int32_t PackVersion(int32_t major, int32_t minor, int32_t fix, int32_t stage, int32_t build)
{
    return major * (1 << 19) + minor * (1 << 15) + fix * (1 << 11) + stage * (1 << 9) + build;
}

constexpr VersionFields UnpackVersion(int32_t word)
{
    const auto v = static_cast<uint32_t>(word);
    return { static_cast<int32_t>(v >> 19), static_cast<int32_t>((v >> 15) & 0xF),
        static_cast<int32_t>((v >> 11) & 0xF), static_cast<int32_t>((v >> 9) & 0x3),
        static_cast<int32_t>(v & 0x1FF) };
}

inline constexpr VersionFields kVersion { kMajorVersion, kMinorVersion, kFixVersion, kStageVersion,
    kBuildVersion };
static_assert(
    FitsVersionWord(kVersion), "the project version in CMakeLists.txt does not fit the host's version word");
inline constexpr int32_t kVersionWord
    = PackVersion(kVersion.major, kVersion.minor, kVersion.fix, kVersion.stage, kVersion.build);
static_assert(UnpackVersion(kVersionWord) == kVersion);

// Flags word: bit 6 writes only the output extent, bit 19 makes its own
// motion blur from the shutter angle and phase, bit 25 renders 16-bit worlds.
inline constexpr int32_t kFlagsWord = (1 << 6) | (1 << 19) | (1 << 25);
static_assert(kFlagsWord == 0x02080040);
// Second flags word: bit 10 smart render, bit 12 float worlds, bit 27 may run
// on several threads at once.
inline constexpr int32_t kFlags2Word = (1 << 10) | (1 << 12) | (1 << 27);
static_assert(kFlags2Word == 0x08001400);

// Registration data.
inline constexpr int32_t kEffectKind = static_cast<int32_t>(FourCharCode("eFKT"));
static_assert(kEffectKind == 0x65464B54);
inline constexpr int32_t kInterfaceVersion = 13;
inline constexpr int32_t kInterfaceSubVersion = 28;
inline constexpr int32_t kRegistrationReserved = 8;

// Property list. Its version and information flags are the host's format;
// the key of the reserved-information property is ours to choose, and "eRSV"
// reads like the other keys of the list. Its data is always zero.
inline constexpr uint16_t kPropertyListVersionMajor = 2;
inline constexpr uint16_t kPropertyListVersionMinor = 0;
inline constexpr uint16_t kInformationFlags = 0;
inline constexpr uint32_t kReservedInfoKey = FourCharCode("eRSV");

} // namespace ornavel
