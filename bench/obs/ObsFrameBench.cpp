// How long one 1920 x 1080 frame of the OBS filter takes, stage by stage, in
// the real libobs with OpenGL (Mesa's on a machine without a GPU, under
// Xvfb): readback (a 1080p texture drawn into the filter's texture, staged,
// mapped and copied into packed rows), render (the module on the CPU, every
// core, as the filter renders it) and upload (the result set into a texture
// and drawn). The stages are the filter's own functions (obs/ObsRoundTrip.h,
// frei0r/FilterInstance.h), timed on OBS's graphics thread's context as the
// filter runs them. Prints each stage's median over the frames and whether a
// frame fits the 16.7 ms of 60 frames a second; --json FILE writes them too.
//
// Usage: ornavel_obs_bench MODULE [--frames N] [--json FILE]
#include "ObsHeadless.h"
#include "ObsRoundTrip.h"
#include "frei0r/FilterInstance.h"
#include "frei0r/FilterParams.h"

#include <obs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The frame the filter reads back: a texture drawn with OBS's default effect.
void DrawPicture(void* texture)
{
    auto* picture = static_cast<gs_texture_t*>(texture);
    gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), picture);
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(picture, 0, kWidth, kHeight);
}

int Run(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE [--frames N] [--json FILE]\n", argv[0]);
        return 2;
    }
    int frames = 60;
    std::string json;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--json") == 0)
            json = argv[i + 1];
    }
    ornavel::obs::ObsHeadless obs;
    if (const auto failure = obs.Start(kWidth, kHeight)) {
        std::fprintf(stderr, "ornavel_obs_bench: %s\n", failure->c_str());
        return 2;
    }
    ornavel::frei0r::FilterInstance instance(kWidth, kHeight, argv[1]);
    std::vector<uint32_t> pattern(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u; // opaque noise

    std::vector<double> readback, render, upload;
    obs_enter_graphics();
    const uint8_t* planes[] = { reinterpret_cast<const uint8_t*>(pattern.data()) };
    gs_texture_t* picture = gs_texture_create(kWidth, kHeight, GS_RGBA, 1, planes, 0);
    gs_texrender_t* screen = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    ornavel::obs::RoundTrip trip;
    bool ok
        = picture != nullptr && screen != nullptr && ornavel::obs::PrepareRoundTrip(trip, kWidth, kHeight);
    for (int frame = 0; ok && frame < frames + 1; ++frame) {
        instance.settings.rotation = frame / 360.0; // a new frame each time
        const Clock::time_point start = Clock::now();
        ok = ornavel::obs::ReadBack(trip, DrawPicture, picture);
        const Clock::time_point read = Clock::now();
        ornavel::frei0r::RenderFilterFrame(instance, trip.in.data(), trip.out.data());
        const Clock::time_point rendered = Clock::now();
        // Drawn into a texture as into OBS's frame; gs_flush sends the
        // commands on, and the next frame's map waits for them.
        gs_texrender_reset(screen);
        if (gs_texrender_begin(screen, kWidth, kHeight)) {
            gs_ortho(0.0f, kWidth, 0.0f, kHeight, -100.0f, 100.0f);
            ornavel::obs::UploadAndDraw(trip);
            gs_texrender_end(screen);
        }
        gs_flush();
        const Clock::time_point uploaded = Clock::now();
        if (frame > 0) { // the first frame warms up
            readback.push_back(Milliseconds(read - start));
            render.push_back(Milliseconds(rendered - read));
            upload.push_back(Milliseconds(uploaded - rendered));
        }
    }
    ornavel::obs::DestroyRoundTrip(trip);
    gs_texrender_destroy(screen);
    gs_texture_destroy(picture);
    obs_leave_graphics();
    if (!ok || readback.empty()) {
        std::fprintf(stderr, "ornavel_obs_bench: OBS could not render or read back the frame\n");
        return 1;
    }
    const double r = Median(readback), m = Median(render), u = Median(upload);
    const double total = r + m + u;
    std::printf(
        "OBS filter, 1920x1080, %d frames, medians: readback %.2f ms, render %.2f ms, upload %.2f ms, "
        "total %.2f ms: %s 16.67 ms a frame at 60 fps\n",
        frames, r, m, u, total, total <= 1000.0 / 60.0 ? "within" : "OVER");
    if (!json.empty()) {
        std::ofstream out(json);
        out << "{\"width\": " << kWidth << ", \"height\": " << kHeight << ", \"frames\": " << frames
            << ", \"readback_ms\": " << r << ", \"render_ms\": " << m << ", \"upload_ms\": " << u
            << ", \"total_ms\": " << total << ", \"budget_ms\": " << 1000.0 / 60.0 << "}\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ornavel_obs_bench: %s\n", error.what());
        return 1;
    }
}
