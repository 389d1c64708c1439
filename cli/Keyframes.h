// Animated option values: a constant ("20", a point "960,540") or keyframes
// "F:V F:V ..." (a point as "F:X,Y"), frames whole numbers from 0, strictly
// increasing. Between keyframes the host interpolates linearly and holds the
// first and last values outside them.
#pragma once

#include "minihost/MiniHost.h"

#include <string_view>

namespace ornavel::cli {

// Both throw InputError naming the option and the piece of text at fault.
minihost::Animated ParseScalarTrack(std::string_view text, std::string_view option);
minihost::AnimatedPoint ParsePointTrack(std::string_view text, std::string_view option);

} // namespace ornavel::cli
