// The frei0r entry points. Nothing thrown inside the filter leaves through
// them: each catches what it calls, and a failure shows as a message on
// standard error and a null instance or an unchanged frame. An effect module
// that cannot be loaded fails ffmpeg's instance; other hosts get one whose
// frames pass through.
#include "entry/EffectInfo.h"
#include "frei0r/FilterInstance.h"
#include "frei0r/FilterParams.h"
#include "frei0r/Frei0rApi.h"
#include "frei0r/LoadedLibraries.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

using namespace ornavel::frei0r;

namespace {

FilterInstance* Instance(f0r_instance_t instance) { return static_cast<FilterInstance*>(instance); }

// A host that gets no instance may ask for one again for every frame (MLT
// does, and passes the frames through): each reason goes to standard error
// once, not once a frame.
void ReportSetUpFailure(const char* reason) noexcept
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    try {
        if (!reported.insert(reason).second)
            return;
    } catch (...) { // no memory to keep it in: told again
    }
    std::fprintf(stderr, "vq_ornavel: %s\n", reason);
}

FilterInstance* Construct(unsigned width, unsigned height, const void* caller)
{
    if (width == 0 || height == 0 || width > unsigned(std::numeric_limits<int32_t>::max())
        || height > unsigned(std::numeric_limits<int32_t>::max()))
        throw std::invalid_argument(
            "cannot render frames of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    const std::filesystem::path callerLibrary = LibraryContaining(caller);
    if (const auto refusal = PaddedRowsRefusal(callerLibrary, width))
        throw std::invalid_argument(*refusal);
    try {
        const auto modulePath
            = FindEffectModule(LibraryContaining(reinterpret_cast<const void*>(&f0r_construct)));
        return new FilterInstance(static_cast<int32_t>(width), static_cast<int32_t>(height), modulePath);
    } catch (const std::runtime_error& error) {
        // ffmpeg stops with an error when it gets no instance, as a batch
        // render should. GStreamer builds an instance when it first lists
        // the filter and leaves out, until its cache is rebuilt, a filter
        // that gave none, so a module put in place later would never be
        // used; MLT asks again for every frame. They get an instance that
        // passes the frames through.
        if (IsFfmpegFilterLibrary(callerLibrary))
            throw;
        return new FilterInstance(
            static_cast<int32_t>(width), static_cast<int32_t>(height), NoModule { error.what() });
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int f0r_init(void) { return 1; }

__attribute__((visibility("default"))) void f0r_deinit(void) { }

__attribute__((visibility("default"))) void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    info->name = "vq_ornavel";
    info->author = "Verquin Effects";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = ornavel::kMajorVersion;
    info->minor_version = ornavel::kMinorVersion;
    info->num_params = kFilterParamCount;
    info->explanation = "VQ Ornavel kaleidoscope: the frame is divided into square cells, each folded by one "
                        "of nine mirroring styles, turned and placed around a centre on the source";
}

__attribute__((visibility("default"))) void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    if (index < 0 || index >= kFilterParamCount)
        return;
    const FilterParamInfo& param = FilterParamInfoAt(index);
    info->name = param.name;
    info->type = param.type;
    info->explanation = param.explanation;
}

__attribute__((visibility("default"))) f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    // The caller's library tells whether its frames are what frei0r promises.
    const void* caller = __builtin_return_address(0);
    try {
        return Construct(width, height, caller);
    } catch (const std::exception& error) {
        ReportSetUpFailure(error.what());
    } catch (...) {
        ReportSetUpFailure("the filter could not be set up");
    }
    return nullptr;
}

__attribute__((visibility("default"))) void f0r_destruct(f0r_instance_t instance)
{
    delete Instance(instance);
}

__attribute__((visibility("default"))) void f0r_set_param_value(
    f0r_instance_t instance, f0r_param_t value, int index)
{
    if (instance == nullptr || value == nullptr)
        return;
    std::lock_guard<std::mutex> lock(Instance(instance)->busy);
    SetFilterParam(Instance(instance)->settings, index, value);
}

__attribute__((visibility("default"))) void f0r_get_param_value(
    f0r_instance_t instance, f0r_param_t value, int index)
{
    if (instance == nullptr || value == nullptr)
        return;
    std::lock_guard<std::mutex> lock(Instance(instance)->busy);
    GetFilterParam(Instance(instance)->settings, index, value);
}

// The time is not used: the effect's parameters hold for the frame, and a
// host animates them by setting new values before each frame.
__attribute__((visibility("default"))) void f0r_update(
    f0r_instance_t instance, double, const uint32_t* in, uint32_t* out)
{
    if (instance != nullptr && in != nullptr && out != nullptr)
        RenderFilterFrame(*Instance(instance), in, out);
}

__attribute__((visibility("default"))) void f0r_update2(
    f0r_instance_t instance, double time, const uint32_t* in, const uint32_t*, const uint32_t*, uint32_t* out)
{
    f0r_update(instance, time, in, out);
}

} // extern "C"
