// One frei0r filter instance: the effect module loaded and set up once (global
// set-up, parameter set-up, about), a stand-in host with its thread pool, the
// input and output worlds kept from frame to frame, and the parameter values.
//
// A frei0r frame (colour model RGBA8888) is width x height pixels of four
// bytes, red, green, blue, alpha in memory, top row first, rows packed with
// no gap; alpha is straight. The effect's 8-bit world holds alpha, red,
// green, blue, also straight, so the conversion only reorders the bytes and
// is exact both ways. It runs on the host's threads, bands of rows at once,
// so a frame does no work on one thread alone that grows with its size.
#pragma once

#include "frei0r/FilterParams.h"
#include "minihost/MiniHost.h"
#include "minihost/ThreadPool.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace ornavel::frei0r {

// Why an instance has no module.
struct NoModule {
    std::string why;
};

struct FilterInstance {
    // Loads the module at modulePath for frames of width x height pixels;
    // minihost::LoadError when it cannot.
    FilterInstance(int32_t width, int32_t height, const std::filesystem::path& modulePath);
    // An instance without its module, for a host that would otherwise keep
    // no instance at all: it holds the parameter values, starting at the
    // module's defaults as the build found them (a host may list the filter
    // from this instance and keep what it read), and every frame passes
    // through unchanged, with the reason told once.
    FilterInstance(int32_t width, int32_t height, NoModule noModule);

    const int32_t width;
    const int32_t height;
    const std::optional<minihost::Module> module; // none when it could not be loaded
    std::optional<minihost::Host> host; // drives `module`, so it is declared after it
    const std::string whyNoModule;
    minihost::HostWorld input;
    minihost::HostWorld output; // the host renders into it, frame after frame
    // The module's defaults as frei0r values, and the values set.
    const FilterSettings defaults;
    FilterSettings settings;
    // A host may call one instance from several threads at once (MLT does
    // when it slices frames); its calls then take turns.
    std::mutex busy;
    bool failureReported = false;
};

// Renders one frame of the instance's size from `in` into `out` (they may be
// the same buffer) exactly as the renderer does: frame 0 of a still render
// with the instance's parameters, through the smart render protocol, on the
// instance's thread count. If the module or the host fails, the message goes
// to standard error once per instance and the frame passes through
// unchanged. Never throws.
void RenderFilterFrame(FilterInstance& instance, const uint32_t* in, uint32_t* out) noexcept;

// Fills an 8-bit world with the frame of the world's own size, and writes an
// 8-bit world into a frame of its size; rows spread over the pool.
void ReadFrame(const uint32_t* frame, minihost::HostWorld& world, minihost::ThreadPool& pool);
void WriteFrame(const minihost::HostWorld& world, uint32_t* frame, minihost::ThreadPool& pool);

} // namespace ornavel::frei0r
