// One frame of the OBS filter through the CPU: the sources below the filter
// rendered into a texture, read back through a staging surface into packed
// RGBA rows, rendered by the effect module exactly as the frei0r filter
// renders (the stand-in host on its pool, see frei0r/FilterInstance.h),
// uploaded into a texture and drawn. Every call runs on OBS's graphics
// thread, inside its graphics context.
//
// The round trip keeps the pixels exact: the texture the sources render
// into, the staging surface and the texture uploaded are all 8-bit RGBA
// without sRGB conversion, and the blend that draws into them copies.
#pragma once

#include <obs-module.h>

#include <cstdint>
#include <vector>

namespace ornavel::obs {

// The graphics objects of one filter, kept from frame to frame and made anew
// when the frame's size changes. Destroy inside the graphics context.
struct RoundTrip {
    gs_texrender_t* target = nullptr; // the sources below the filter
    gs_stagesurf_t* staging = nullptr;
    gs_texture_t* result = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> in; // packed RGBA rows
    std::vector<uint32_t> out;
};

// Makes the objects for frames of width x height; false when OBS cannot.
bool PrepareRoundTrip(RoundTrip& trip, uint32_t width, uint32_t height);
void DestroyRoundTrip(RoundTrip& trip);

// Renders what draw(context) draws (the filter: the sources below it) into
// trip.target and reads the frame back into trip.in; false when OBS could
// not render or map it.
bool ReadBack(RoundTrip& trip, void (*draw)(void* context), void* context);

// Uploads trip.out and draws it at the filter's place.
void UploadAndDraw(RoundTrip& trip);

} // namespace ornavel::obs
