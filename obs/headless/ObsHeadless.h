// libobs without a window, for the OBS filter's test and benchmark: OpenGL
// (libobs-opengl, through EGL) on the X display named in DISPLAY, OBS's
// output in BGRA at the frame's own size, full range, without colour
// conversion, 30 frames a second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ornavel::obs {

class ObsHeadless {
public:
    ObsHeadless() = default;
    ObsHeadless(const ObsHeadless&) = delete;
    ObsHeadless& operator=(const ObsHeadless&) = delete;
    ~ObsHeadless(); // shuts libobs down and closes the display

    // Starts libobs for frames of width x height; what went wrong when it
    // cannot (no display, no OpenGL).
    std::optional<std::string> Start(uint32_t width, uint32_t height);

    // Opens and initialises the OBS plugin at path (its texts in dataPath,
    // or none); what went wrong when it cannot.
    std::optional<std::string> LoadPlugin(const char* path, const char* dataPath);

private:
    void* display_ = nullptr;
    bool started_ = false;
};

} // namespace ornavel::obs
