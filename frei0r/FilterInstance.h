// One frei0r filter instance: the effect module loaded and set up once (global
// set-up, parameter set-up, about), a stand-in host with its thread pool, the
// input world reused from frame to frame, and the parameter values.
#pragma once

#include "frei0r/FilterParams.h"
#include "minihost/MiniHost.h"

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace ornavel::frei0r {

struct FilterInstance {
    // Loads the module at modulePath for frames of width x height pixels;
    // minihost::LoadError when it cannot.
    FilterInstance(int32_t width, int32_t height, const std::filesystem::path& modulePath);

    const int32_t width;
    const int32_t height;
    const minihost::Module module;
    minihost::Host host; // drives `module`, so it is declared after it
    minihost::HostWorld input;
    FilterSettings settings;
    // A host may call one instance from several threads at once (MLT does
    // when it slices frames); its calls then take turns.
    std::mutex busy;
    bool failureReported = false;
};

// Renders one frame of the instance's size from `in` into `out` (they may be
// the same buffer) exactly as the renderer does: frame 0 of a still render
// with the instance's parameters, through the smart render protocol. If the
// module or the host fails, the message goes to standard error once per
// instance and the frame passes through unchanged. Never throws.
void RenderFilterFrame(FilterInstance& instance, const uint32_t* in, uint32_t* out) noexcept;

} // namespace ornavel::frei0r
