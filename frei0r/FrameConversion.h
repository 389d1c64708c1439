// frei0r frames and the stand-in host's worlds. A frei0r frame (colour model
// RGBA8888) is width x height pixels of four bytes, red, green, blue, alpha in
// memory, top row first, rows packed with no gap; alpha is straight. The
// effect's 8-bit world holds alpha, red, green, blue, also straight, so the
// conversion only reorders the bytes and is exact both ways.
#pragma once

#include "minihost/MiniHost.h"

#include <cstdint>

namespace ornavel::frei0r {

// Fills an 8-bit world with the frame of the world's own size.
void ReadFrame(const uint32_t* frame, minihost::HostWorld& world);

// Writes an 8-bit world into a frame of the world's size.
void WriteFrame(const minihost::HostWorld& world, uint32_t* frame);

} // namespace ornavel::frei0r
