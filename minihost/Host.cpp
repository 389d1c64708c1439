// One frame through the module: classic render (command 11) or smart
// pre-render and smart render (commands 23 and 24).
#include "minihost/CallState.h"
#include "minihost/RowHandoff.h"
#include "minihost/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace minihost {

RenderError::RenderError(int32_t failedCommand, HostError errorCode)
    : std::runtime_error("the module answered command " + std::to_string(failedCommand) + " with error code "
        + std::to_string(errorCode))
    , command(failedCommand)
    , code(errorCode)
{
}

RenderError::RenderError(int32_t failedCommand, HostError returned, int32_t renderedFrame)
    : std::runtime_error(
        "frame " + std::to_string(renderedFrame) + ": the module reported error " + std::to_string(returned))
    , command(failedCommand)
    , code(returned)
    , frame(renderedFrame)
{
}

Host::Host(const Module& module)
    : module_(module)
{
}

// Defined here, where ThreadPool is a complete type, which destroying the owned pool_ needs.
Host::~Host() = default;

// The pool is kept from frame to frame and replaced only when another thread count is requested.
// Replacing it destroys the old one, so a reference from an earlier call must not be used after a
// call with a different count.
ThreadPool& Host::Pool(unsigned threads)
{
    if (!pool_ || pool_->requested() != threads)
        pool_ = std::make_unique<ThreadPool>(threads);
    return *pool_;
}

// The suite maps are compared name by name, so a surplus release of one suite cannot hide a
// missing release of another. Parameter check-outs are compared as plain totals over the host's
// life.
bool Host::Balanced() const { return acquisitions_ == releases_ && paramCheckouts_ == paramReleases_; }

namespace {

    std::string Number(double value) { return std::to_string(value); }

    void InRange(double value, double low, double high, const char* what)
    {
        // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
        // rejected too. Both bounds are allowed: a shutter angle of exactly 720 passes.
        if (!(value >= low && value <= high))
            throw InputError(std::string(what) + " " + Number(value) + " is outside " + Number(low) + " to "
                + Number(high));
    }

    void ValidateSettings(const RenderSettings& settings)
    {
        InRange(settings.shutterAngle, 0.0, 720.0, "shutter angle");
        InRange(settings.shutterPhase, -360.0, 360.0, "shutter phase");
        // RenderInto divides by these factors, so zero must be stopped here.
        if (settings.downsampleX < 1 || settings.downsampleY < 1)
            throw InputError("downsample factors must be at least 1");
        if (settings.pixelAspectNum < 1 || settings.pixelAspectDen < 1)
            throw InputError("pixel aspect ratio " + std::to_string(settings.pixelAspectNum) + "/"
                + std::to_string(settings.pixelAspectDen) + " must be positive");
    }

    // Each coordinate on its own into the frame.
    HostRect ClampInto(const HostRect& rect, int32_t width, int32_t height)
    {
        // In a frame 100 wide, left 120 and right 150 both become 100, an empty rectangle. An
        // inverted rectangle such as left 50, right 10 stays inverted, so users of the result must
        // treat left >= right as empty.
        return HostRect { std::clamp(rect.left, 0, width), std::clamp(rect.top, 0, height),
            std::clamp(rect.right, 0, width), std::clamp(rect.bottom, 0, height) };
    }

    // Makes everything of frame outside keep transparent; whether that was
    // any pixel.
    bool ClearOutside(World& frame, const HostRect& keep)
    {
        const size_t pixelSize = PixelSize(DepthOfWorld(frame));
        bool cleared = false;
        const auto clear = [&](int32_t y, int32_t left, int32_t right) {
            // An empty span returns before cleared is set, so a keep rectangle that covers the
            // whole frame yields false.
            if (left >= right)
                return;
            cleared = true;
            // Rows are found by rowBytes, not by width times pixel size, and the offset is
            // computed in ptrdiff_t so that a large frame does not overflow 32 bits. Zero bytes
            // mean transparent black in the integer and float depths alike.
            std::memset(static_cast<uint8_t*>(frame.data) + static_cast<ptrdiff_t>(y) * frame.rowBytes
                    + static_cast<ptrdiff_t>(left) * static_cast<ptrdiff_t>(pixelSize),
                0, static_cast<size_t>(right - left) * pixelSize);
        };
        // An empty or inverted rectangle keeps nothing, so each row is then cleared whole.
        const bool empty = keep.left >= keep.right || keep.top >= keep.bottom;
        for (int32_t y = 0; y < frame.height; ++y) {
            if (empty || y < keep.top || y >= keep.bottom) {
                clear(y, 0, frame.width);
            } else {
                clear(y, 0, keep.left);
                clear(y, keep.right, frame.width);
            }
        }
        return cleared;
    }

    // Makes every pixel of world transparent black, bands of rows at once.
    void ClearRows(World& world, ThreadPool& pool)
    {
        // Whole strides are cleared, any padding at the row ends included. The unsigned arithmetic
        // needs a rowBytes that is not negative.
        const size_t rowBytes = static_cast<size_t>(world.rowBytes);
        pool.RunBands(world.height, [&](int32_t first, int32_t count) {
            std::memset(static_cast<uint8_t*>(world.data) + static_cast<size_t>(first) * rowBytes, 0,
                static_cast<size_t>(count) * rowBytes);
        });
    }

    // The parameter array of a command: records at the current frame.
    struct ParamArrayAt {
        // The pointers refer to this object's own records, so it must be built in place: a copy's
        // pointers would still lead to the records of the original.
        ParamArrayAt(const CallState& state, double frame)
        {
            for (int32_t i = 0; i < kCount; ++i) {
                records[i] = RecordAt(state, i, frame);
                pointers[i] = &records[i];
            }
        }
        static constexpr int32_t kCount = ornavel::kParamCount;
        ParamRecord records[kCount];
        ParamRecord* pointers[kCount];
    };

} // namespace

HostWorld Host::Render(
    const HostWorld& fullResInput, int32_t frame, const RenderSettings& settings, const EffectParams& params)
{
    // Each call starts from a fresh world; a caller with many frames can pass its own to
    // RenderInto, which reuses it when size and depth match.
    HostWorld output;
    RenderInto(fullResInput, frame, settings, params, output);
    return output;
}

void Host::RenderInto(const HostWorld& fullResInput, int32_t frame, const RenderSettings& settings,
    const EffectParams& params, HostWorld& output)
{
    RenderInto(fullResInput, nullptr, frame, settings, params, output);
}

// Settings, parameters, time and input sizes are checked before the module is entered, so an
// InputError from those checks leaves output untouched. A RenderError comes after the module has
// run, when output may already be replaced or partly written. keptDownsampled is looked at only
// when a factor differs from 1.
void Host::RenderInto(const HostWorld& fullResInput, const HostWorld* keptDownsampled, int32_t frame,
    const RenderSettings& settings, const EffectParams& params, HostWorld& output, const RowSink* sink)
{
    ValidateSettings(settings);
    module_.Validate(params);
    const TimeBase timeBase = MakeTimeBase(settings.fpsNum, settings.fpsDen);
    // Multiplied in 64 bits because the product can exceed the int32 currentTime: frame 3000000 at
    // a step of 1001 gives 3003000000, above 2147483647, and is refused rather than wrapped.
    const int64_t now = static_cast<int64_t>(frame) * timeBase.step;
    if (now < std::numeric_limits<int32_t>::min() || now > std::numeric_limits<int32_t>::max())
        throw InputError("frame " + std::to_string(frame) + " lies outside the host's 32-bit time range");
    if (fullResInput.width() < 1 || fullResInput.height() < 1)
        throw InputError("the input image is empty");

    // Declared at function level because input may point to it and the module reads its pixels
    // until the last command returns.
    HostWorld downsampled;
    const HostWorld* input = &fullResInput;
    if (settings.downsampleX != 1 || settings.downsampleY != 1) {
        if (keptDownsampled == nullptr)
            downsampled = Downsample(fullResInput, settings.downsampleX, settings.downsampleY);
        input = keptDownsampled != nullptr ? keptDownsampled : &downsampled;
        // Sizes round down: an input 1921 wide at factor 2 needs a kept image 960 wide. Only size
        // and depth are compared, so the caller must make sure that the kept pixels come from this
        // very input.
        if (input->width() != fullResInput.width() / settings.downsampleX
            || input->height() != fullResInput.height() / settings.downsampleY
            || input->depth() != fullResInput.depth())
            throw InputError("the kept downsampled input does not match the input and the factors");
    }
    // A factor larger than the image gives zero by integer division, for example 3 / 4.
    if (input->width() < 1 || input->height() < 1)
        throw InputError("downsampling by " + std::to_string(settings.downsampleX) + ","
            + std::to_string(settings.downsampleY) + " leaves nothing of a "
            + std::to_string(fullResInput.width()) + " x " + std::to_string(fullResInput.height())
            + " input");

    ThreadPool& pool = Pool(settings.threads);
    // A matching output is reused with its old pixels still in it. After a smart render
    // ClearOutside removes those outside the result; a classic render has no such pass.
    if (output.width() != input->width() || output.height() != input->height()
        || output.depth() != input->depth()) {
        // Cleared on the pool's threads: a new frame costs no serial pass.
        output = HostWorld(input->width(), input->height(), input->depth(), HostWorld::Uncleared {});
        ClearRows(output.world(), pool);
    }
    World& frameWorld = output.world();
    frameWorld.extent = HostRect { 0, 0, frameWorld.width, frameWorld.height };
    frameWorld.originX = 0;
    frameWorld.originY = 0;

    // Defaults are worked out from the full-resolution size, not the downsampled one. The state
    // keeps a pointer to this local, so it must outlive the commands.
    const EffectParams values = module_.WithDefaults(params, fullResInput.width(), fullResInput.height());
    CallState state;
    state.faults = &faults;
    state.acquisitions = &acquisitions_;
    state.releases = &releases_;
    state.pool = &pool;
    state.parameters = &module_.parameters();
    state.values = &values;
    state.centerScaleX = 1.0 / settings.downsampleX;
    state.centerScaleY = 1.0 / settings.downsampleY;
    state.input = input->world(); // the module only reads it
    state.paramCheckouts = &paramCheckouts_;
    state.paramReleases = &paramReleases_;
    std::optional<RowHandoff> handoff;
    // The handoff lives in the local optional and the state only borrows it; without a sink
    // function the pointer stays null.
    if (sink != nullptr && sink->function != nullptr)
        state.handoff = &handoff.emplace(*sink, frameWorld);

    HostSuiteAccess suiteAccess {};
    CallInfo callInfo = MakeCallInfo(state, suiteAccess);
    callInfo.currentTime = static_cast<int32_t>(now);
    callInfo.timeStep = timeBase.step;
    callInfo.timeScale = timeBase.scale;
    callInfo.shutterAngle = ShutterToFixed(settings.shutterAngle);
    callInfo.shutterPhase = ShutterToFixed(settings.shutterPhase);
    // The layer size stays at full resolution although the input world is downsampled; the 1/n
    // ratios below connect the two. At factor 2, a layer 1920 wide comes with a world 960 wide.
    callInfo.layerWidth = fullResInput.width();
    callInfo.layerHeight = fullResInput.height();
    callInfo.downsampleX = HostRational { 1, static_cast<uint32_t>(settings.downsampleX) };
    callInfo.downsampleY = HostRational { 1, static_cast<uint32_t>(settings.downsampleY) };
    callInfo.pixelAspect = HostRational { settings.pixelAspectNum, settings.pixelAspectDen };
    CallResult callResult {};
    // Built only after the state is filled, since RecordAt takes the records from it.
    ParamArrayAt paramArray(state, static_cast<double>(frame));
    const MainEntryFunction entry = module_.mainEntry();

    if (settings.protocol == Protocol::Classic) {
        const HostError code
            = entry(kCommandRender, &callInfo, &callResult, paramArray.pointers, &frameWorld, nullptr);
        if (code != kHostErrNone)
            throw RenderError(kCommandRender, code, frame);
        // Reached only on success: an error code throws before the handoff is finished.
        if (handoff)
            handoff->Finish(pool);
        return;
    }

    // Smart render: the layer's pixels come only through check-outs.
    paramArray.records[0].value.layer = World {};
    const HostRect frameRect { 0, 0, input->width(), input->height() };
    PreRenderInput preInput {};
    // A region wholly outside the frame becomes empty and is still sent to the module as the
    // request.
    preInput.request.rect = settings.regionOfInterest
        ? ClampInto(*settings.regionOfInterest, input->width(), input->height())
        : frameRect;
    preInput.request.channelMask = 0xF; // alpha, red, green, blue
    preInput.bitDepth = InfoOf(input->depth()).bits;
    PreRenderOutput preOutput {};
    SmartPreRenderExtra preExtra { &preInput, &preOutput, &PreRenderCallbackTable() };
    // No output world is passed. Both smart commands share one state, so what pre-render checks
    // out is still known during the render.
    HostError code
        = entry(kCommandSmartPreRender, &callInfo, &callResult, paramArray.pointers, nullptr, &preExtra);
    if (code != kHostErrNone)
        throw RenderError(kCommandSmartPreRender, code, frame);

    // Must be set before the render command, whose output check-out gives a view of the frame at
    // this rectangle. Clamping keeps that view inside the frame: -10 to 110 in a width of 100
    // becomes 0 to 100.
    state.outputRect = ClampInto(preOutput.resultRect, input->width(), input->height());
    state.frame = &frameWorld;
    SmartRenderInput renderInput {};
    renderInput.request = preInput.request;
    renderInput.bitDepth = preInput.bitDepth;
    SmartRenderExtra renderExtra { &renderInput, &SmartRenderCallbackTable() };
    code = entry(kCommandSmartRender, &callInfo, &callResult, paramArray.pointers, nullptr, &renderExtra);
    if (code != kHostErrNone)
        throw RenderError(kCommandSmartRender, code, frame);

    // Updated only by a smart render that succeeded; a classic render or an error leaves the
    // previous value.
    lastResultRect_ = state.outputRect;
    // Only the result rectangle holds the module's pixels, and only when it
    // checked the output out.
    const HostRect keep = state.outputCheckedOut ? state.outputRect : HostRect {};
    const bool cleared = ClearOutside(frameWorld, keep);
    if (handoff) {
        // Clearing changed the frame after the module returned, so the handoff is told of it
        // before Finish.
        if (cleared)
            handoff->Written(frameWorld);
        handoff->Finish(pool);
    }
}

} // namespace minihost
