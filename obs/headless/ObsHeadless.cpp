/*
 * Brings libobs up on an X display and loads plugins into it. Start comes before LoadPlugin; both
 * return an empty optional on success and a message on failure. The two members record how far
 * Start got, and the destructor undoes just that.
 */
#include "ObsHeadless.h"

#include <obs-module.h>
#include <obs-nix-platform.h>
#include <obs.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace ornavel::obs {

ObsHeadless::~ObsHeadless()
{
    // libobs draws through the display, so it shuts down before the connection closes.
    if (started_)
        obs_shutdown();
    if (display_ != nullptr)
        XCloseDisplay(static_cast<Display*>(display_));
}

std::optional<std::string> ObsHeadless::Start(uint32_t width, uint32_t height)
{
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        const char* name = std::getenv("DISPLAY");
        return "no X display (DISPLAY=" + std::string(name ? name : "") + ")";
    }
    // The platform and display must be set before obs_startup, which reads them.
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display_);
    if (!obs_startup("en-US", nullptr, nullptr))
        return std::string("obs_startup failed");
    // Set before the video reset, so that a failure there still leads to obs_shutdown.
    started_ = true;
    obs_video_info video {};
    video.graphics_module = "libobs-opengl";
    video.fps_num = 30;
    video.fps_den = 1;
    video.base_width = video.output_width = width;
    video.base_height = video.output_height = height;
    video.output_format = VIDEO_FORMAT_BGRA;
    video.adapter = 0;
    video.gpu_conversion = false;
    video.colorspace = VIDEO_CS_SRGB;
    video.range = VIDEO_RANGE_FULL;
    video.scale_type = OBS_SCALE_POINT;
    const int reset = obs_reset_video(&video);
    if (reset != OBS_VIDEO_SUCCESS)
        return "obs_reset_video with libobs-opengl failed (" + std::to_string(reset) + ")";
    return std::nullopt;
}

std::optional<std::string> ObsHeadless::LoadPlugin(const char* path, const char* dataPath)
{
    obs_module_t* module = nullptr;
    const int result = obs_open_module(&module, path, dataPath);
    if (result != MODULE_SUCCESS)
        return "obs_open_module " + std::string(path) + " failed (" + std::to_string(result) + ")";
    // Opening only loads the library; this runs its obs_module_load, and a false from that ends up
    // here.
    if (!obs_init_module(module))
        return "obs_init_module " + std::string(path) + " failed";
    return std::nullopt;
}

} // namespace ornavel::obs
