// The OBS filter in the real libobs, headless: OpenGL through Mesa on the X
// display given in DISPLAY (Xvfb in the test), a picture shown by OBS's own
// image source with the filter on it, and the frames OBS outputs taken as
// BGRA, full range, with no colour conversion, from a raw video callback.
// They must equal, byte for byte, the expected frame (ornavel render of the
// same picture with the same settings, as raw BGRA).
//
// Usage: ornavel_obs_filter_test PLUGIN PLUGIN_DATA IMAGE_SOURCE_PLUGIN PICTURE WIDTH HEIGHT EXPECTED.bgra
//        CENTER_X% CENTER_Y% SIZE% STYLE ROTATION FLOATING(0|1)
// A setting given as "default" is left unset, so the filter's default holds.
// Before the frames, the filter's properties are checked: one for each of
// the effect's parameters and the thread count, the styles by name.
// Exit status 0 when a frame equals the expected one, 1 otherwise (saying
// how), 2 when libobs, OpenGL or the display cannot be had.
#include "ObsHeadless.h"

#include <obs.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Frames {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<uint8_t> expected;
    uint32_t width = 0;
    uint32_t height = 0;
    int seen = 0;
    bool matched = false;
    size_t lastDifferences = 0;
    size_t lastFirst = 0;
};

// Each output frame, against the expected one. The first frames may come
// before the image source has its texture, or before the filter's frame has
// gone through OBS's output pipeline, so the test waits for a match.
void OnFrame(void* data, video_data* frame)
{
    auto& frames = *static_cast<Frames*>(data);
    std::lock_guard<std::mutex> lock(frames.mutex);
    if (frames.matched)
        return;
    size_t differences = 0, first = 0;
    const size_t rowBytes = static_cast<size_t>(frames.width) * 4;
    for (uint32_t y = 0; y < frames.height; ++y) {
        const uint8_t* row = frame->data[0] + static_cast<size_t>(y) * frame->linesize[0];
        const uint8_t* want = frames.expected.data() + y * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            if (row[i] != want[i] && differences++ == 0)
                first = y * rowBytes + i;
        }
    }
    ++frames.seen;
    frames.lastDifferences = differences;
    frames.lastFirst = first;
    if (differences == 0)
        frames.matched = true;
    frames.arrived.notify_all();
}

// The filter's properties, as OBS's properties window lists them.
bool PropertiesAreComplete()
{
    const std::vector<std::string> expected
        = { "center_x", "center_y", "size", "mirroring", "rotation", "floating_center", "render_threads" };
    std::vector<std::string> names;
    obs_properties_t* properties = obs_get_source_properties("vq_ornavel_filter");
    size_t styles = 0;
    for (obs_property_t* p = obs_properties_first(properties); p != nullptr; obs_property_next(&p)) {
        names.push_back(obs_property_name(p));
        if (names.back() == "mirroring")
            styles = obs_property_list_item_count(p);
    }
    obs_properties_destroy(properties);
    bool ok = names == expected && styles == 9;
    if (!ok) {
        std::string listed;
        for (const std::string& name : names)
            listed += " " + name;
        std::fprintf(stderr, "the filter's properties are%s, with %zu styles\n", listed.c_str(), styles);
    } else {
        std::printf("ok: the filter's properties: every parameter and the thread count, 9 styles\n");
    }
    return ok;
}

int Run(int argc, char** argv)
{
    if (argc != 14) {
        std::fprintf(stderr,
            "usage: %s PLUGIN DATA IMAGE_SOURCE PICTURE WIDTH HEIGHT EXPECTED CX CY SIZE STYLE "
            "ROTATION FLOATING\n",
            argv[0]);
        return 2;
    }
    Frames frames;
    frames.width = static_cast<uint32_t>(std::atoi(argv[5]));
    frames.height = static_cast<uint32_t>(std::atoi(argv[6]));
    std::ifstream expected(argv[7], std::ios::binary);
    frames.expected.assign(std::istreambuf_iterator<char>(expected), std::istreambuf_iterator<char>());
    if (frames.expected.size() != static_cast<size_t>(frames.width) * frames.height * 4) {
        std::fprintf(stderr, "%s holds %zu bytes, not a %ux%u BGRA frame\n", argv[7], frames.expected.size(),
            frames.width, frames.height);
        return 1;
    }

    ornavel::obs::ObsHeadless obs;
    if (const auto failure = obs.Start(frames.width, frames.height)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 2;
    }
    int status = 1;
    auto failure = obs.LoadPlugin(argv[3], nullptr);
    if (!failure)
        failure = obs.LoadPlugin(argv[1], argv[2]);
    if (failure) {
        std::fprintf(stderr, "%s\n", failure->c_str());
    } else {
        obs_data_t* pictureSettings = obs_data_create();
        obs_data_set_string(pictureSettings, "file", argv[4]);
        obs_source_t* picture = obs_source_create("image_source", "picture", pictureSettings, nullptr);
        obs_data_release(pictureSettings);

        obs_data_t* filterSettings = obs_data_create();
        const auto given = [&](int index) { return std::strcmp(argv[index], "default") != 0; };
        if (given(8))
            obs_data_set_double(filterSettings, "center_x", std::atof(argv[8]));
        if (given(9))
            obs_data_set_double(filterSettings, "center_y", std::atof(argv[9]));
        if (given(10))
            obs_data_set_double(filterSettings, "size", std::atof(argv[10]));
        if (given(11))
            obs_data_set_int(filterSettings, "mirroring", std::atoi(argv[11]));
        if (given(12))
            obs_data_set_double(filterSettings, "rotation", std::atof(argv[12]));
        if (given(13))
            obs_data_set_bool(filterSettings, "floating_center", std::atoi(argv[13]) != 0);
        obs_source_t* filter
            = obs_source_create("vq_ornavel_filter", "kaleidoscope", filterSettings, nullptr);
        obs_data_release(filterSettings);
        if (picture == nullptr || filter == nullptr) {
            std::fprintf(
                stderr, "OBS made no %s\n", picture == nullptr ? "image source" : "VQ Ornavel filter");
        } else if (!PropertiesAreComplete()) {
            status = 1;
        } else {
            obs_source_filter_add(picture, filter);
            obs_set_output_source(0, picture);
            video_scale_info conversion { VIDEO_FORMAT_BGRA, frames.width, frames.height, VIDEO_RANGE_FULL,
                VIDEO_CS_SRGB };
            obs_add_raw_video_callback(&conversion, OnFrame, &frames);
            // OBS makes 30 frames a second however busy the machine is (it
            // repeats frames it could not render in time): up to 900 frames
            // are looked at, and a libobs that makes none is given up on
            // after four minutes.
            {
                std::unique_lock<std::mutex> lock(frames.mutex);
                frames.arrived.wait_for(
                    lock, std::chrono::minutes(4), [&] { return frames.matched || frames.seen >= 900; });
            }
            obs_remove_raw_video_callback(OnFrame, &frames);
            obs_set_output_source(0, nullptr);
            std::lock_guard<std::mutex> lock(frames.mutex);
            if (frames.matched) {
                std::printf("ok: frame %d of OBS's output equals the expected frame\n", frames.seen);
                status = 0;
            } else {
                std::fprintf(stderr,
                    "none of %d frames equals the expected one; the last differs in %zu bytes, "
                    "first at byte %zu\n",
                    frames.seen, frames.lastDifferences, frames.lastFirst);
            }
        }
        obs_source_release(filter);
        obs_source_release(picture);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
