// The stand-in host: loads an effect module through its two exports, reads
// its property list, and drives it through global set-up, parameter set-up,
// about, classic render and smart render, playing every part of the host's
// side of the interface (parameters and keyframes, time base, shutter,
// downsampling, pixel aspect, a thread-pool iterate, an exact bilinear
// sampler). It holds no image I/O: worlds come in and go out as pixel buffers.
//
// Errors travel as three exception types: LoadError (the module cannot be
// loaded or disagrees with itself), InputError (a value the caller gave is
// out of its valid range) and RenderError (the module returned a non-zero
// code). Each message carries its context (the module's path, the parameter
// or setting, the frame), so a caller reports it as it is. Nothing thrown
// here ever crosses into the module.
#pragma once

#include "host/HostInterface.h"
#include "minihost/Depths.h"
#include "params/ParamIndex.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace minihost {

// ---- Errors ---------------------------------------------------------------

// The module could not be loaded, a start-up command failed, or what the
// module says about itself differs between registration, property list and
// global set-up. The message names the module's file and says what failed or
// what differs.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value handed to the host is outside what it accepts; the message names
// the parameter or setting.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The module answered a command with a non-zero code. A render names the
// frame it was rendering: "frame 3: the module reported error 37".
struct RenderError : std::runtime_error {
    RenderError(int32_t command, HostError code);
    RenderError(int32_t command, HostError code, int32_t frame);
    int32_t command; // the MainEntry command that failed
    HostError code; // what the module returned
    std::optional<int32_t> frame; // the frame being rendered
};

// Codes this host returns from its own callbacks.
inline constexpr HostError kInjectedFault = 1001; // default code of an injected fault
inline constexpr HostError kBadCallbackArgument = 1002; // a callback was handed something it cannot use
inline constexpr HostError kSuiteUnavailable = 1003; // no suite of that name and version

// ---- Worlds ---------------------------------------------------------------

// Depths, their table and VisitDepth: minihost/Depths.h.

// An image the host owns: a pixel buffer and the World record that describes
// it (width, height, rowBytes, flags, extent = its bounds, origin). Copies are
// deep; the record always points at the world's own pixels.
class HostWorld {
public:
    HostWorld(); // 0 x 0, 8-bit
    HostWorld(int32_t width, int32_t height, Depth depth); // transparent black
    // The same with pixels left unspecified, for a world whose every pixel is
    // about to be written.
    struct Uncleared { };
    HostWorld(int32_t width, int32_t height, Depth depth, Uncleared);
    HostWorld(const HostWorld& other);
    HostWorld(HostWorld&& other) noexcept;
    HostWorld& operator=(const HostWorld& other);
    HostWorld& operator=(HostWorld&& other) noexcept;
    ~HostWorld() = default;

    Depth depth() const { return depth_; }
    int32_t width() const { return world_.width; }
    int32_t height() const { return world_.height; }
    World& world() { return world_; }
    const World& world() const { return world_; }

    // Row y as pixels of the world's depth; Pixel must match depth() (checked,
    // std::logic_error otherwise).
    template <typename Pixel> Pixel* Row(int32_t y)
    {
        return static_cast<Pixel*>(RowBytes(y, kDepthOf<Pixel>));
    }
    template <typename Pixel> const Pixel* Row(int32_t y) const
    {
        return static_cast<const Pixel*>(const_cast<HostWorld*>(this)->RowBytes(y, kDepthOf<Pixel>));
    }
    template <typename Pixel> Pixel& At(int32_t x, int32_t y) { return Row<Pixel>(y)[x]; }
    template <typename Pixel> const Pixel& At(int32_t x, int32_t y) const { return Row<Pixel>(y)[x]; }

    // Same size, depth and pixel bytes.
    bool SamePixels(const HostWorld& other) const;

private:
    void* RowBytes(int32_t y, Depth asked);
    void Attach();

    // Makes vector<uint8_t>::resize leave new bytes as they are.
    template <typename T> struct LeaveUnset : std::allocator<T> {
        template <typename U> struct rebind {
            using other = LeaveUnset<U>;
        };
        LeaveUnset() = default;
        template <typename U> LeaveUnset(const LeaveUnset<U>&) noexcept { }
        template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <typename U, typename... Args> void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    Depth depth_ = Depth::Bits8;
    std::vector<uint8_t, LeaveUnset<uint8_t>> pixels_;
    World world_ {};
};

// Downsamples by nx horizontally and ny vertically: floor(w / nx) x
// floor(h / ny) pixels, each the mean of its nx x ny block; integer channels
// rounded half up, (sum + count / 2) / count, float channels the mean in
// double. nx and ny must be at least 1 (InputError otherwise).
HostWorld Downsample(const HostWorld& world, int32_t nx, int32_t ny);

// ---- Time -----------------------------------------------------------------

// A frame rate N/D becomes time scale k*N and time step k*D with
// k = max(1, min(100, floor(16383 / D))), so that the module's 32-bit
// shutter products cannot overflow for angles up to 720 degrees. Frame f
// lies at time f * step.
struct TimeBase {
    int32_t scale;
    int32_t step;
};
TimeBase MakeTimeBase(int32_t fpsNum, uint32_t fpsDen); // InputError for N < 1, D < 1 or a scale past int32

// Degrees of shutter angle or phase as a 16.16 fraction of the time step:
// round(degrees / 360 * 65536).
HostFixed ShutterToFixed(double degrees);

// round-half-away-from-zero of value * 65536; the value must be finite and
// |value| < 32768 (InputError naming `what` otherwise).
HostFixed ToFixed16(double value, const char* what = "value");

// ---- Parameters -----------------------------------------------------------

struct Keyframe {
    double frame;
    double value;
};

// A parameter's value over time: a constant, or keyframes (frame, value).
// Between two keyframes a and b the value is va + (vb - va) * ((f - fa) /
// (fb - fa)) in double; before the first and after the last it holds; at a
// keyframe's own frame it is that keyframe's value exactly.
class Animated {
public:
    Animated(double constant = 0.0); // implicit, so a number can stand for a constant
    explicit Animated(
        std::vector<Keyframe> keys); // sorted by frame; InputError if empty or two share a frame
    double At(double frame) const; // linear between keyframes
    double HeldAt(double frame) const; // the last keyframe at or before frame (the first before it)
    bool IsConstant() const { return keys_.size() == 1; }
    const std::vector<Keyframe>& keys() const { return keys_; }

private:
    std::vector<Keyframe> keys_;
};

struct Point {
    double x;
    double y;
};

struct PointKeyframe {
    double frame;
    double x;
    double y;
};

// The same for a point; x and y interpolate alike.
class AnimatedPoint {
public:
    AnimatedPoint(Point constant); // implicit
    explicit AnimatedPoint(std::vector<PointKeyframe> keys);
    Point At(double frame) const;
    bool IsConstant() const { return x_.IsConstant(); }
    std::vector<PointKeyframe> keys() const;

private:
    Animated x_;
    Animated y_;
};

// The five parameters. An unset one takes the module's registered default
// (Module::WithDefaults): "Center" at its per cent of the full-resolution
// input, the middle for this module.
struct EffectParams {
    std::optional<AnimatedPoint> center; // full-resolution input pixels
    std::optional<Animated> size; // per cent of the layer width
    std::optional<Animated> mirroring; // choice number 1..9; held between keyframes
    std::optional<Animated> rotation; // degrees
    std::optional<Animated> floating; // "Floating Center": 0 off, 1 on; held between keyframes
};

// ---- What the module says about itself ------------------------------------

// The ten arguments of the registration callback.
struct Registration {
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    int32_t kind = 0;
    int32_t interfaceVersion = 0;
    int32_t interfaceSubVersion = 0;
    int32_t reserved = 0;
    std::string supportUrl;
};

// Four-character codes as stored in the property list: the first character
// in the most significant byte.
std::string FourCharText(uint32_t code);
using ornavel::FourCharCode; // the encoder, from the host interface

struct Property {
    uint32_t vendor = 0;
    uint32_t key = 0;
    int32_t identifier = 0;
    std::vector<uint8_t> data; // exactly `length` bytes, padding not included
};

// The property list, read back by its layout, with the properties this host
// understands decoded. Unknown keys are kept in `properties` only.
struct PropertyList {
    int16_t headerWord = 0;
    int32_t listVersion = 0;
    std::vector<Property> properties; // in stored order

    uint32_t kind = 0; // "kind"
    std::string name; // "name"
    std::string category; // "catg"
    std::string entryPoint; // "8664"
    int16_t listFormatMajor = 0; // "ePVR"
    int16_t listFormatMinor = 0;
    int16_t interfaceVersion = 0; // "eSVR"
    int16_t interfaceSubVersion = 0;
    int32_t version = 0; // "eVER"
    int16_t infoFlags = 0; // "eINF"
    int32_t flags = 0; // "eGLO"
    int32_t flags2 = 0; // "eGL2"
    std::string matchName; // "eMNA"
    std::string supportUrl; // "eURL"
};

// Parses property-list bytes; LoadError says where and why they are malformed
// (bad header, a property running past the end, bytes left over, a known
// property with the wrong length, a missing property).
PropertyList ParsePropertyList(const std::vector<uint8_t>& bytes);

struct GlobalSetupResult {
    int32_t version = 0;
    int32_t flags = 0;
    int32_t flags2 = 0;
};

// One registered parameter, as parameter set-up handed it over; texts the
// record points at are copied.
struct ParameterDefinition {
    ParamRecord record {};
    std::string name;
    std::vector<std::string> choices; // popup choice names, choice n at [n - 1]
    std::string label; // check-box label
};

// ---- Fault injection ------------------------------------------------------

// Faults a test can ask for. Counters count from 0 in each Load (registrations)
// or each Render (check-outs).
struct Faults {
    std::set<std::string> refusedSuites; // acquisitions of these names fail
    bool failRegistration = false; // the registration callback returns `code`
    int failParamRegistrationAt = -1; // this parameter registration returns `code`
    int failParamCheckoutAt = -1; // this parameter check-out returns `code`, record untouched
    int failLayerCheckoutAt = -1; // this smart pre-render layer check-out returns `code`
    bool failFill = false; // every fill returns `code` and fills nothing
    HostError code = kInjectedFault;
};

// ---- The module -----------------------------------------------------------

// A loaded module. Load opens the library (dlopen / LoadLibrary), resolves
// PluginDataEntryFunction2, reads the property list (beside the module as
// <stem>.pipl on Linux; resource "PIPL" 16000 of the DLL on Windows), runs
// registration, resolves the entry point the property list names, runs
// global set-up, parameter set-up and about, and cross-checks name, match
// name, category, entry point, version and flag words between them. Every
// failure throws LoadError. Move-only; unloads when destroyed.
class Module {
public:
    static Module Load(const std::filesystem::path& path, const Faults& faults = {});
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    const std::filesystem::path& path() const { return path_; }
    const Registration& registration() const { return registration_; }
    const PropertyList& propertyList() const { return propertyList_; }
    const GlobalSetupResult& globalSetup() const { return globalSetup_; }
    // In registration order: parameters()[i] is the parameter of index i + 1.
    const std::vector<ParameterDefinition>& parameters() const { return parameters_; }
    // The definition of the parameter at index (kParamCenter ... kParamFloatingCenter).
    const ParameterDefinition& parameter(ornavel::ParamIndex index) const;
    int32_t paramCount() const { return paramCount_; } // as parameter set-up reported it
    const std::string& aboutText() const { return aboutText_; }
    MainEntryFunction mainEntry() const { return mainEntry_; }

    // Checks every parameter against its valid range and kind (Size within
    // the slider's valid range, Mirroring a whole number of the popup's
    // choices, Center and Rotation finite with |v| < 32768, Floating Center
    // 0 or 1); InputError names the parameter.
    void Validate(const EffectParams& params) const;

    // params with every unset parameter at the default the module registered:
    // "Center" at its per cent of a full-resolution input of this size.
    EffectParams WithDefaults(const EffectParams& params, int32_t inputWidth, int32_t inputHeight) const;

private:
    Module() = default;
    friend class ModuleLoader;

    std::filesystem::path path_;
    void* library_ = nullptr;
    MainEntryFunction mainEntry_ = nullptr;
    Registration registration_;
    PropertyList propertyList_;
    GlobalSetupResult globalSetup_;
    std::vector<ParameterDefinition> parameters_;
    int32_t paramCount_ = 0;
    std::string aboutText_;
};

// ---- Rendering ------------------------------------------------------------

enum class Protocol { Smart, Classic };

struct RenderSettings {
    int32_t fpsNum = 24;
    uint32_t fpsDen = 1;
    double shutterAngle = 0.0; // degrees, 0..720
    double shutterPhase = 0.0; // degrees, -360..360
    int32_t downsampleX = 1; // the input is downsampled by these integers before rendering
    int32_t downsampleY = 1;
    int32_t pixelAspectNum = 1; // pixel aspect ratio N/D, both at least 1
    uint32_t pixelAspectDen = 1;
    Protocol protocol = Protocol::Smart;
    // Smart render only: left, top, right, bottom in pixels of the
    // (downsampled) output, clamped into the frame; unset: the whole frame.
    std::optional<HostRect> regionOfInterest;
    unsigned threads = 0; // iterate threads; 0: all cores
};

// Where a render's output rows go as they become final, for a caller that
// converts the frame into a buffer of its own: done row by row while each row
// is still in cache, there is no separate pass over the frame.
// function(context, frame, first, count) is called on the host's pool
// threads with rows [first, first + count) of the output frame. Each row is
// handed on at least once before RenderInto returns, and the last call for a
// row sees its final pixels: rows the module writes through the iterate
// suite across the frame's full width go on as soon as iterate finishes
// each; the others (cleared, filled, or written some other way) after the
// render command. A module writing into a row through its own pointer after
// such an iterate call finished the row would not be seen; this host's
// module writes its output through iterate and fill only. Must not throw.
struct RowSink {
    void (*function)(void* context, const World& frame, int32_t first, int32_t count) = nullptr;
    void* context = nullptr;
};

class ThreadPool;

// Drives a loaded module. The module must outlive the host and stay where it
// is (the host keeps a reference to it). A host renders
// one frame at a time; use one host per thread to render frames in parallel.
class Host {
public:
    explicit Host(const Module& module);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Renders frame `frame` of fullResInput (any depth; the render runs at
    // that depth). The input is downsampled as settings say; the result has
    // the size of the downsampled input. Classic: the module's output world.
    // Smart: the result rectangle placed into a transparent frame.
    // InputError for invalid settings or parameters, RenderError when the
    // module returns non-zero.
    HostWorld Render(const HostWorld& fullResInput, int32_t frame, const RenderSettings& settings,
        const EffectParams& params);

    // The same into a frame the caller keeps, as a host renders into its
    // frame buffers: output is made the result's size and depth when it is
    // not (a new, transparent world), and otherwise reused, so a sequence of
    // frames allocates nothing. Smart render hands the module a view into
    // output at the result rectangle and clears what lies outside it. After
    // an error output's pixels are unspecified.
    void RenderInto(const HostWorld& fullResInput, int32_t frame, const RenderSettings& settings,
        const EffectParams& params, HostWorld& output);

    // The same with the input's downsampled copy kept by the caller, as a
    // host keeps a layer's downsampled copy while only parameters change:
    // keptDownsampled must be Downsample(fullResInput, downsampleX,
    // downsampleY) (its size and depth are checked, InputError otherwise);
    // nullptr downsamples here. Unused when the factors are 1.
    // With a sink, the output's rows are also handed to it as they become
    // final (see RowSink); after an error, which rows it saw is unspecified.
    void RenderInto(const HostWorld& fullResInput, const HostWorld* keptDownsampled, int32_t frame,
        const RenderSettings& settings, const EffectParams& params, HostWorld& output,
        const RowSink* sink = nullptr);

    // The host's thread pool for `threads` threads (0: one per core), made
    // anew when the count differs from the one it has. Renders run their
    // iterate calls on it; a caller may spread its own per-frame work over
    // the same threads between renders.
    ThreadPool& Pool(unsigned threads);

    // The result rectangle of the last smart render, in output pixels.
    HostRect lastResultRect() const { return lastResultRect_; }

    // Faults for later renders.
    Faults faults;

    // Suite acquisitions and releases by suite name, and parameter check-outs
    // and releases, counted over the host's life.
    const std::map<std::string, int>& acquisitions() const { return acquisitions_; }
    const std::map<std::string, int>& releases() const { return releases_; }
    int paramCheckouts() const { return paramCheckouts_; }
    int paramReleases() const { return paramReleases_; }
    // Every suite acquired came back as often, and every checked-out
    // parameter record was released.
    bool Balanced() const;

private:
    const Module& module_;
    std::unique_ptr<ThreadPool> pool_;
    std::map<std::string, int> acquisitions_;
    std::map<std::string, int> releases_;
    int paramCheckouts_ = 0;
    int paramReleases_ = 0;
    HostRect lastResultRect_ {};
};

} // namespace minihost
