// Readers for the renderer's option values, animated ones included. Each
// throws InputError naming the option and what it expected.
#pragma once

#include "RateFraction.h"
#include "RenderOptions.h"
#include "minihost/MiniHost.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornavel::cli {

// "A-B" with 0 <= A <= B.
IntegerPair ReadFrameRange(std::string_view text, std::string_view option);

// "N" or "N/D" with positive whole numbers (frame rate, pixel aspect ratio).
IntegerPair ReadRatio(std::string_view text, std::string_view option);

// A frame rate: "N", "N/D" or a decimal. 23.976 (or 23.98), 29.97, 59.94
// (any decimal within 0.005 of a 1001 rate) mean the 1001 rates, as editors
// read them; other decimals are taken to the thousandth.
IntegerPair ReadFrameRate(std::string_view text, std::string_view option);

// "N" (both directions) or "NX,NY", whole factors of at least 1.
IntegerPair ReadDownsample(std::string_view text, std::string_view option);

// "L,T,R,B" in pixels, with L <= R and T <= B.
HostRect ReadRect(std::string_view text, std::string_view option);

// A style of choices (as the module lists them, style n at [n - 1]) by its
// name ("Fish Head", "fishhead", "fish-head"; case ignored) or its number.
int32_t ReadStyle(std::string_view text, std::string_view option, const std::vector<std::string>& choices);

// "8", "16" or "float".
Depth ReadDepth(std::string_view text, std::string_view option);

// "smart" or "classic".
minihost::Protocol ReadProtocol(std::string_view text, std::string_view option);

// Animated option values: a constant ("20", a point "960,540") or keyframes
// "F:V F:V ..." (a point as "F:X,Y"), frames whole numbers from 0, strictly
// increasing. Between keyframes the host interpolates linearly and holds the
// first and last values outside them. Both name the piece of text at fault.
minihost::Animated ParseScalarTrack(std::string_view text, std::string_view option);
minihost::AnimatedPoint ParsePointTrack(std::string_view text, std::string_view option);

} // namespace ornavel::cli
