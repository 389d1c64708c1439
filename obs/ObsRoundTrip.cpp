/*
 * Moves a frame from the GPU into packed memory and back again, with RoundTrip as the state all
 * steps share. PrepareRoundTrip has to succeed first, since the other steps use its textures,
 * sizes and buffers. ReadBack then fills trip.in, the caller produces trip.out from it, and
 * UploadAndDraw shows the result.
 */
#include "ObsRoundTrip.h"

#include <cstring>

namespace ornavel::obs {

bool PrepareRoundTrip(RoundTrip& trip, uint32_t width, uint32_t height)
{
    // A non-null target vouches for all three objects, because a partial failure below destroys
    // the whole set.
    if (trip.target != nullptr && trip.width == width && trip.height == height)
        return true;
    DestroyRoundTrip(trip);
    trip.target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    trip.staging = gs_stagesurface_create(width, height, GS_RGBA);
    trip.result = gs_texture_create(width, height, GS_RGBA, 1, nullptr, GS_DYNAMIC);
    if (trip.target == nullptr || trip.staging == nullptr || trip.result == nullptr) {
        DestroyRoundTrip(trip);
        return false;
    }
    trip.width = width;
    trip.height = height;
    // The cast comes before the multiplication so that the product is not computed in 32 bits.
    const size_t pixels = static_cast<size_t>(width) * height;
    trip.in.assign(pixels, 0);
    trip.out.assign(pixels, 0);
    return true;
}

void DestroyRoundTrip(RoundTrip& trip)
{
    gs_texrender_destroy(trip.target);
    gs_stagesurface_destroy(trip.staging);
    gs_texture_destroy(trip.result);
    // Clears the pointers, so that a repeated call cannot destroy an object twice, and zeroes the
    // size, so that the next PrepareRoundTrip builds anew.
    trip = RoundTrip {};
}

bool ReadBack(RoundTrip& trip, void (*draw)(void* context), void* context)
{
    // Without the reset, gs_texrender_begin would refuse to render again after the first frame.
    gs_texrender_reset(trip.target);
    if (!gs_texrender_begin(trip.target, trip.width, trip.height))
        return false;
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    // One unit is one pixel, with the frame's corner at the origin.
    gs_ortho(0.0f, static_cast<float>(trip.width), 0.0f, static_cast<float>(trip.height), -100.0f, 100.0f);
    // The sources' pixels as they are: copied, not blended over the clear
    // colour, and not converted to or from sRGB on the way.
    const bool srgb = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(false);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    draw(context);
    gs_blend_state_pop();
    gs_enable_framebuffer_srgb(srgb);
    gs_texrender_end(trip.target);

    gs_texture_t* texture = gs_texrender_get_texture(trip.target);
    if (texture == nullptr)
        return false;
    gs_stage_texture(trip.staging, texture);
    uint8_t* data = nullptr;
    uint32_t lineSize = 0;
    // Mapping waits for the GPU to finish the copy, so the rows read below are this frame's.
    if (!gs_stagesurface_map(trip.staging, &data, &lineSize))
        return false;
    // The surface's rows may be padded; the filter's frames are packed.
    const size_t rowBytes = static_cast<size_t>(trip.width) * 4;
    auto* to = reinterpret_cast<uint8_t*>(trip.in.data());
    // Rows are read at the surface's stride and written at the packed one: with a width of 100 and
    // a lineSize of 512, row 2 goes from byte 1024 to byte 800.
    for (uint32_t y = 0; y < trip.height; ++y)
        std::memcpy(to + y * rowBytes, data + static_cast<size_t>(y) * lineSize, rowBytes);
    gs_stagesurface_unmap(trip.staging);
    return true;
}

void UploadAndDraw(RoundTrip& trip)
{
    gs_texture_set_image(
        trip.result, reinterpret_cast<const uint8_t*>(trip.out.data()), trip.width * 4, false);
    gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_eparam_t* image = gs_effect_get_param_by_name(effect, "image");
    const bool srgb = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(false);
    gs_effect_set_texture(image, trip.result);
    // The loop must run until it returns false, which is what ends the technique.
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(trip.result, 0, trip.width, trip.height);
    gs_enable_framebuffer_srgb(srgb);
}

} // namespace ornavel::obs
