// What the preview renders: the input (a still, a movie or a sequence), the
// module and one host, and
// the looks the page asks for, as JPEG drafts, full JPEG frames or the PNG
// that `ornavel render` writes for the same look.
#pragma once

#include "FrameSource.h"
#include "PreviewOptions.h"

#include "minihost/MiniHost.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ornavel::cli {

enum class FrameQuality {
    Draft, // JPEG (PNG past JPEG's size), the input downsampled by the host as a host previews
    Full, // JPEG at full resolution (PNG past JPEG's 65500 pixels a side)
    Exact // PNG, byte for byte what `ornavel render -o NAME.png` writes
};

// The media type of a picture Render or InputJpeg made: "image/png" or
// "image/jpeg".
const char* PictureType(const std::string& picture);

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
    const minihost::Module& module() const { return module_; }
    const SourceInfo& input() const { return source_->Info(); }
    int32_t width() const { return input().width; }
    int32_t height() const { return input().height; }
    // The frames the slider offers: the input's, or 0 to --last-frame for a still.
    int32_t firstFrame() const;
    int32_t lastFrame() const;
    // The host's downsampling factor of drafts: the draft at most 960 pixels wide.
    int32_t draftFactor() const;

    // The look the preview starts with: the options' look with what the
    // input says (depth, frame rate, pixel aspect) and every parameter set
    // (the module's defaults where unset).
    RenderOptions StartingLook() const;

    // Reads a page's request body; InputError for anything malformed.
    FrameLook ReadFrameLook(const nlohmann::json& body) const;

    // The frame's pixels encoded as asked. InputError for a look the host
    // refuses (a value out of range, minihost::InputError as the host says it);
    // minihost::RenderError, naming the frame, when the module fails.
    // Renders one at a time; safe to call from several threads. A request
    // that waited for another is rendered only if stillWanted (asked once
    // its turn comes) says so; nothing otherwise.
    std::optional<std::string> Render(
        const FrameLook& look, FrameQuality quality, const std::function<bool()>& stillWanted = {});

    // The input at the look's depth as a full-size JPEG (the "before" view;
    // PNG past JPEG's size).
    std::string InputJpeg(const FrameLook& look);

    // The five parameters' values at the look's frame, as the host
    // interpolates them: {"center": {"x", "y"}, "size", "mirroring",
    // "rotation", "floating"}.
    nlohmann::json ValuesAt(const FrameLook& look) const;

private:
    // The input frame at a depth; call with lock_ held.
    const minihost::HostWorld& InputFrame(int32_t frame, Depth depth);
    void Check(const FrameLook& look) const;

    PreviewOptions options_;
    minihost::Module module_;
    std::unique_ptr<FrameSource> source_;
    std::mutex lock_;
    minihost::Host host_;
    // The input frame read last, kept while the page looks at that frame.
    minihost::HostWorld inputFrame_;
    std::optional<std::pair<int32_t, Depth>> inputFrameIs_;
    int32_t lastRead_ = -1; // a source reads forward only; before it, it opens anew
    minihost::HostWorld draftInput_; // inputFrame_ downsampled for drafts, when fresh
    bool draftInputFresh_ = false;
    minihost::HostWorld output_; // kept between frames, as a host keeps its frame buffer
};

} // namespace ornavel::cli
