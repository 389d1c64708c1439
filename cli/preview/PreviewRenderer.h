// What the preview renders: the input picture, the module and one host, and
// the looks the page asks for, as JPEG drafts, full JPEG frames or the PNG
// that `ornavel render` writes for the same look.
#pragma once

#include "FileImage.h"
#include "preview/PreviewOptions.h"

#include "minihost/MiniHost.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ornavel::cli {

enum class FrameQuality {
    Draft, // JPEG, the input downsampled by the host as a host previews
    Full, // JPEG at full resolution
    Exact // PNG, byte for byte what `ornavel render -o NAME.png` writes
};

// A look at one frame as the page sends it: {"frame": N, "settings": {...}}
// with the settings in the settings file's form.
struct FrameLook {
    RenderOptions look; // parameters, frame rate, shutter, depth; all else as the preview started
    int32_t frame = 0;
};

class PreviewRenderer {
public:
    // Loads the module and the input; InputError when either cannot be used.
    explicit PreviewRenderer(const PreviewOptions& options);
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    const PreviewOptions& options() const { return options_; }
    int32_t width() const { return image_.width; }
    int32_t height() const { return image_.height; }
    Depth inputDepth() const { return image_.depth(); }
    // The host's downsampling factor of drafts: the draft at most 960 pixels wide.
    int32_t draftFactor() const;

    // The look the preview starts with: the options' look with every
    // parameter and the depth set (the module's defaults where unset).
    RenderOptions StartingLook() const;

    // Reads a page's request body; InputError for anything malformed.
    FrameLook ReadFrameLook(const nlohmann::json& body) const;

    // The frame's pixels encoded as asked. InputError for a look the host
    // refuses (a value out of range); ModuleFailure when the module fails.
    // Renders one at a time; safe to call from several threads. A request
    // that waited for another is rendered only if stillWanted (asked once
    // its turn comes) says so; nothing otherwise.
    std::optional<std::string> Render(
        const FrameLook& look, FrameQuality quality, const std::function<bool()>& stillWanted = {});

    // The input at the look's depth as a full-size JPEG (the "before" view).
    std::string InputJpeg(const FrameLook& look);

    // The five parameters' values at the look's frame, as the host
    // interpolates them: {"center": {"x", "y"}, "size", "mirroring",
    // "rotation", "floating"}.
    nlohmann::json ValuesAt(const FrameLook& look) const;

private:
    const minihost::HostWorld& WorldAt(Depth depth); // call with lock_ held
    void Check(const FrameLook& look) const;

    PreviewOptions options_;
    minihost::Module module_;
    FileImage image_;
    std::mutex lock_;
    minihost::Host host_;
    std::map<Depth, minihost::HostWorld> worlds_; // the input at each depth asked for
    minihost::HostWorld output_; // kept between frames, as a host keeps its frame buffer
};

} // namespace ornavel::cli
