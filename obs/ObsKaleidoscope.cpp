// The OBS Studio filter "VQ Ornavel Kaleidoscope": a video filter for any
// source, rendering the effect module exactly, on the CPU (see
// ObsRoundTrip.h). Its properties are the effect's parameters in the units
// OBS users read: the centre in per cent of the frame, the size in per cent
// of the width, the style by name, the rotation in degrees; their defaults,
// the size's range and the style names come from the module, loaded when OBS
// loads the plugin. Nothing thrown inside leaves through OBS's callbacks: a
// failure is logged once and the filter then passes its source through.
#include "ObsRoundTrip.h"
#include "frei0r/FilterInstance.h"
#include "frei0r/FilterParams.h"
#include "frei0r/LoadedLibraries.h"
#include "params/ParamIndex.h"

#include <obs-module.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("vq-ornavel", "en-US")

using namespace ornavel;
using namespace ornavel::frei0r;
using ornavel::obs::RoundTrip;

namespace {

// The settings' names.
constexpr const char* kCenterX = "center_x";
constexpr const char* kCenterY = "center_y";
constexpr const char* kSize = "size";
constexpr const char* kMirroring = "mirroring";
constexpr const char* kRotation = "rotation";
constexpr const char* kFloatingCenter = "floating_center";
constexpr const char* kThreads = "render_threads";

// What the module said when the plugin was loaded.
struct ModuleFacts {
    std::filesystem::path path;
    FilterSettings defaults; // as frei0r values
    double sizeMin = 0.0;
    double sizeMax = 0.0;
    int sizeDecimals = 0;
    std::vector<std::string> styles;
};
std::optional<ModuleFacts> gModule;

// The module for the plugin at pluginPath: installed, the plugin lies in
// lib/<architecture>/obs-plugins and the module in lib/ornavel; built, the
// plugin lies in bin/obs beside bin/VQOrnavel.so, as the frei0r filter finds it.
std::filesystem::path FindModule(const std::filesystem::path& pluginPath)
{
    const std::filesystem::path installed
        = pluginPath.parent_path() / ".." / ".." / kInstalledModuleFolder / kEffectModuleFile;
    std::error_code error;
    if (std::filesystem::is_regular_file(installed, error))
        return installed.lexically_normal();
    return FindEffectModule(pluginPath);
}

ModuleFacts AskModule(const std::filesystem::path& path)
{
    const minihost::Module module = minihost::Module::Load(path);
    const FixedSliderDef& slider = module.parameter(kParamSize).record.value.fixedSlider;
    return { path, DefaultFilterSettings(module), slider.validMin / 65536.0, slider.validMax / 65536.0,
        slider.precision, module.parameter(kParamMirroring).choices };
}

// The filter's values as the frei0r filter holds them, from OBS's settings.
FilterSettings FromObsSettings(obs_data_t* data)
{
    FilterSettings settings = gModule->defaults;
    const auto set = [&](int index, double value) { SetFilterParam(settings, index, &value); };
    set(kFilterCenterX, obs_data_get_double(data, kCenterX) / 100.0);
    set(kFilterCenterY, obs_data_get_double(data, kCenterY) / 100.0);
    set(kFilterSizePercent, obs_data_get_double(data, kSize) / LinearSizePercent(1.0));
    // The list's entries are the module's styles by number, 1 the first.
    const auto styles = std::max(static_cast<long long>(gModule->styles.size()), 1LL);
    set(kFilterMirroring, MirroringValue(std::clamp(obs_data_get_int(data, kMirroring), 1LL, styles)));
    set(kFilterRotation, obs_data_get_double(data, kRotation) / RotationDegrees(1.0));
    set(kFilterFloatingCenter, obs_data_get_bool(data, kFloatingCenter) ? 1.0 : 0.0);
    set(kFilterThreads, static_cast<double>(obs_data_get_int(data, kThreads)));
    return settings;
}

struct ObsFilter {
    obs_source_t* source = nullptr;
    std::mutex mutex; // guards settings, set from OBS's user interface thread
    FilterSettings settings {};
    std::unique_ptr<FilterInstance> instance; // the graphics thread's, made for the frame's size
    RoundTrip trip;
    bool failureReported = false;
};

void ReportOnce(ObsFilter& filter, const char* what) noexcept
{
    if (!filter.failureReported)
        blog(LOG_WARNING, "[vq-ornavel] %s; the source passes through unchanged", what);
    filter.failureReported = true;
}

const char* Name(void*) { return obs_module_text("VQOrnavel.Name"); }

void Update(void* data, obs_data_t* settings)
{
    auto& filter = *static_cast<ObsFilter*>(data);
    const FilterSettings values = FromObsSettings(settings);
    std::lock_guard<std::mutex> lock(filter.mutex);
    filter.settings = values;
}

void* Create(obs_data_t* settings, obs_source_t* source)
{
    try {
        auto* filter = new ObsFilter;
        filter->source = source;
        Update(filter, settings);
        return filter;
    } catch (const std::exception& error) {
        blog(LOG_ERROR, "[vq-ornavel] cannot make the filter: %s", error.what());
        return nullptr;
    }
}

void Destroy(void* data)
{
    auto* filter = static_cast<ObsFilter*>(data);
    obs_enter_graphics();
    ornavel::obs::DestroyRoundTrip(filter->trip);
    obs_leave_graphics();
    delete filter;
}

void Defaults(obs_data_t* settings)
{
    const FilterSettings& d = gModule->defaults;
    obs_data_set_default_double(settings, kCenterX, d.centerXNumber * 100.0);
    obs_data_set_default_double(settings, kCenterY, d.centerYNumber * 100.0);
    obs_data_set_default_double(settings, kSize, LinearSizePercent(d.sizePercent));
    obs_data_set_default_int(settings, kMirroring, MirroringChoice(d.mirroring));
    obs_data_set_default_double(settings, kRotation, RotationDegrees(d.rotation));
    obs_data_set_default_bool(settings, kFloatingCenter, FloatingCenterOn(d.floatingCenter));
    obs_data_set_default_int(settings, kThreads, ThreadCount(d.threads));
}

obs_properties_t* Properties(void*)
{
    obs_properties_t* properties = obs_properties_create();
    obs_property_t* p = obs_properties_add_float_slider(
        properties, kCenterX, obs_module_text("VQOrnavel.CenterX"), 0.0, 100.0, 0.1);
    obs_property_float_set_suffix(p, " %");
    obs_property_set_long_description(p, obs_module_text("VQOrnavel.CenterX.Description"));
    p = obs_properties_add_float_slider(
        properties, kCenterY, obs_module_text("VQOrnavel.CenterY"), 0.0, 100.0, 0.1);
    obs_property_float_set_suffix(p, " %");
    obs_property_set_long_description(p, obs_module_text("VQOrnavel.CenterY.Description"));
    double step = 1.0;
    for (int i = 0; i < gModule->sizeDecimals; ++i)
        step /= 10.0;
    p = obs_properties_add_float_slider(
        properties, kSize, obs_module_text("VQOrnavel.Size"), gModule->sizeMin, gModule->sizeMax, step);
    obs_property_float_set_suffix(p, " %");
    obs_property_set_long_description(p, obs_module_text("VQOrnavel.Size.Description"));
    p = obs_properties_add_list(properties, kMirroring, obs_module_text("VQOrnavel.Mirroring"),
        OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    for (size_t i = 0; i < gModule->styles.size(); ++i)
        obs_property_list_add_int(p, gModule->styles[i].c_str(), static_cast<long long>(i + 1));
    obs_property_set_long_description(p, obs_module_text("VQOrnavel.Mirroring.Description"));
    p = obs_properties_add_float(properties, kRotation, obs_module_text("VQOrnavel.Rotation"),
        -kMaxRotationDegrees, kMaxRotationDegrees, 0.1);
    obs_property_float_set_suffix(p, "°");
    obs_property_set_long_description(p, obs_module_text("VQOrnavel.Rotation.Description"));
    p = obs_properties_add_bool(properties, kFloatingCenter, obs_module_text("VQOrnavel.FloatingCenter"));
    obs_property_set_long_description(p, obs_module_text("VQOrnavel.FloatingCenter.Description"));
    p = obs_properties_add_int(properties, kThreads, obs_module_text("VQOrnavel.Threads"), 0,
        static_cast<int>(kMaxFilterThreads), 1);
    obs_property_set_long_description(p, obs_module_text("VQOrnavel.Threads.Description"));
    return properties;
}

// The frame of the sources below the filter, through the module.
bool RenderThroughModule(ObsFilter& filter)
{
    obs_source_t* target = obs_filter_get_target(filter.source);
    obs_source_t* parent = obs_filter_get_parent(filter.source);
    if (target == nullptr || parent == nullptr)
        return false;
    const uint32_t width = obs_source_get_base_width(target);
    const uint32_t height = obs_source_get_base_height(target);
    if (width == 0 || height == 0)
        return false;
    if (!filter.instance || filter.instance->width != static_cast<int32_t>(width)
        || filter.instance->height != static_cast<int32_t>(height)) {
        filter.instance.reset();
        filter.instance = std::make_unique<FilterInstance>(
            static_cast<int32_t>(width), static_cast<int32_t>(height), gModule->path);
    }
    if (!ornavel::obs::PrepareRoundTrip(filter.trip, width, height))
        throw std::runtime_error("OBS made no texture or staging surface for the frame");
    const auto drawBelow
        = [](void* source) { obs_source_skip_video_filter(static_cast<obs_source_t*>(source)); };
    if (!ornavel::obs::ReadBack(filter.trip, drawBelow, filter.source))
        throw std::runtime_error("OBS could not render or read back the source");
    {
        std::lock_guard<std::mutex> lock(filter.mutex);
        std::lock_guard<std::mutex> busy(filter.instance->busy);
        filter.instance->settings = filter.settings;
    }
    RenderFilterFrame(*filter.instance, filter.trip.in.data(), filter.trip.out.data());
    ornavel::obs::UploadAndDraw(filter.trip);
    return true;
}

void Render(void* data, gs_effect_t*)
{
    auto& filter = *static_cast<ObsFilter*>(data);
    bool drawn = false;
    try {
        drawn = RenderThroughModule(filter);
    } catch (const std::exception& error) {
        ReportOnce(filter, error.what());
    } catch (...) {
        ReportOnce(filter, "rendering failed");
    }
    if (!drawn)
        obs_source_skip_video_filter(filter.source);
}

} // namespace

bool obs_module_load(void)
{
    try {
        gModule = AskModule(FindModule(obs_get_module_binary_path(obs_current_module())));
    } catch (const std::exception& error) {
        blog(LOG_ERROR, "[vq-ornavel] the effect module cannot be loaded: %s", error.what());
        return false;
    }
    static obs_source_info info {};
    info.id = "vq_ornavel_filter";
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = Name;
    info.create = Create;
    info.destroy = Destroy;
    info.update = Update;
    info.get_defaults = Defaults;
    info.get_properties = Properties;
    info.video_render = Render;
    obs_register_source(&info);
    blog(LOG_INFO, "[vq-ornavel] the effect module: %s", gModule->path.c_str());
    return true;
}

void obs_module_unload(void) { gModule.reset(); }
