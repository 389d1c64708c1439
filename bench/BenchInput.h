// What every benchmark renders from: a full-HD picture at each depth, the
// thread counts this machine can run, and names for the depths.
#pragma once

#include "minihost/MiniHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ornavel::bench {

inline constexpr int32_t kFrameWidth = 1920;
inline constexpr int32_t kFrameHeight = 1080;

// A deterministic, opaque picture with detail everywhere: gradients in red
// and green, a checker of fine stripes in blue.
template <typename Pixel> minihost::HostWorld MakePicture(int32_t width, int32_t height);

// The processor's threads, at least 1.
int Cores();

// 1, 2, 4, 8 and all cores, leaving out what exceeds the machine's cores.
std::vector<int> ThreadCounts();

// "8", "16" or "float", as the benchmark names spell a depth.
template <typename Pixel> std::string DepthLabel();

} // namespace ornavel::bench
