// Frames through three stages side by side: a reader thread decodes input
// frames in order, the calling thread renders them one at a time (the host
// spreads each over every core), and writer threads encode or write them.
// Small queues lie between the stages, and a frame is in flight from the
// start of its reading to the end of its writing: at most
// kMaxFramesInFlight at once, so memory stays bounded whatever the size.
#pragma once

#include "minihost/MiniHost.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace ornavel::cli {

constexpr int kMaxFramesInFlight = 4;

struct PipelineStages {
    // Input frame `frame`; called on the reader thread, frames in order.
    // None: the input has ended before it (a movie on a pipe), and so
    // does the render, with the frames before it.
    std::function<std::optional<minihost::HostWorld>(int32_t frame)> read;
    // The output frame from its input; called on the calling thread.
    std::function<minihost::HostWorld(const minihost::HostWorld& input, int32_t frame)> render;
    // Writes an output frame; called on a writer thread. With one writer
    // the frames come in order.
    std::function<void(minihost::HostWorld output, int32_t frame)> write;
    // Frames in flight at most, 2 .. kMaxFramesInFlight: fewer for frames so
    // large that memory matters more than slack between the stages.
    int framesInFlight = kMaxFramesInFlight;
    int writers = 1; // 1 .. framesInFlight - 1
    // Called after each frame is written, one call at a time.
    std::function<void()> frameDone;
};

// Runs frames first .. last (or up to where the input ends) through the
// stages and returns when every frame read is written; returns the number
// of frames written. The first failure of any stage stops the others (a frame being
// written is finished or abandoned by its writer) and is thrown here.
int64_t RunPipeline(int32_t first, int32_t last, const PipelineStages& stages);

} // namespace ornavel::cli
