/*
 * Turns the looks a page sends into encoded pictures and parameter values. ReadFrameLook lays a
 * request over StartingLook and checks it; the result then goes to Render, InputJpeg or ValuesAt.
 * Render and InputJpeg both get their pixels through InputFrame, which keeps the last frame read,
 * and hold lock_ while they use that frame, its downsampled copy and the output buffer. ValuesAt
 * works from the request alone.
 */
#include "PreviewRenderer.h"

#include "CliError.h"
#include "ImageFile.h"
#include "ModuleLoading.h"
#include "ParamTable.h"
#include "RenderInput.h"
#include "SettingsFile.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace ornavel::cli {

namespace {
    constexpr int32_t kDraftWidth = 960;
    constexpr int kDraftQuality = 80;
    constexpr int kFullQuality = 90;

    // JPEG holds at most 65500 pixels a side, and the image library ends the
    // program on a larger one: such a picture is shown as PNG instead.
    constexpr int32_t kJpegMaxSide = 65500;

    // A side of exactly 65500 still gives JPEG and 65501 gives PNG, so callers find the media type
    // from the bytes, with PictureType.
    std::string ViewImage(const minihost::HostWorld& world, int quality)
    {
        if (world.width() > kJpegMaxSide || world.height() > kJpegMaxSide)
            return EncodeImageFile("frame.png", world);
        return EncodeDisplayJpeg(world, quality);
    }

} // namespace

// Members are initialised in the order the class declares them, so module_ must stay declared
// before host_, which is built from it.
PreviewRenderer::PreviewRenderer(const PreviewOptions& options)
    : options_(options)
    , module_(LoadModule(options.render.pluginPath))
    , source_(OpenFrameSource(options.render))
    , host_(module_)
{
}

int32_t PreviewRenderer::firstFrame() const { return input().still ? 0 : input().firstFrame; }

int32_t PreviewRenderer::lastFrame() const
{
    return input().still ? options_.lastFrame : input().lastFrame();
}

// Rounds the division up so that the draft does not exceed kDraftWidth: 1920 gives 2879 / 960 = 2,
// and 1921 gives 2880 / 960 = 3. For a 5000x2 input the height wins: the factor is 2, not 6, and
// the draft stays wider than 960.
int32_t PreviewRenderer::draftFactor() const
{
    // At most the height, which a larger factor would leave nothing of.
    return std::max(1, std::min((width() + kDraftWidth - 1) / kDraftWidth, height()));
}

RenderOptions PreviewRenderer::StartingLook() const
{
    RenderOptions look = options_.render;
    // The page's frame is its own: the input's range bounds it, not the options'.
    look.framesGiven = true;
    look.firstFrame = look.lastFrame = firstFrame();
    // Must leave the depth set: Render and InputJpeg dereference it.
    ApplySourceDefaults(input(), look);
    // The defaults the module registers, so that the page shows and sends
    // every value and a copied command names them all.
    look.params = module_.WithDefaults(look.params, width(), height());
    return look;
}

// Each request starts from StartingLook, not from the request before it, so nothing carries over
// between them. Without "frame" it means frame 0.
FrameLook PreviewRenderer::ReadFrameLook(const nlohmann::json& body) const
{
    if (!body.is_object() || !body.contains("settings"))
        throw InputError("the request needs \"settings\"");
    FrameLook request;
    request.look = StartingLook();
    ReadSettings(body.at("settings"), "settings", module_, request.look);
    if (body.contains("frame")) {
        const nlohmann::json& frame = body.at("frame");
        // The type is tested first, as get() throws on a non-number. Reading 64 bits lets
        // 2147483648 be refused here instead of wrapping in the cast below.
        if (!frame.is_number_integer() || frame.get<int64_t>() < 0
            || frame.get<int64_t>() > std::numeric_limits<int32_t>::max())
            throw InputError("\"frame\" must be a whole number from 0");
        request.frame = static_cast<int32_t>(frame.get<int64_t>());
    }
    Check(request);
    return request;
}

void PreviewRenderer::Check(const FrameLook& request) const
{
    // What the host would refuse only when rendering, refused up front with
    // the renderer's messages.
    module_.Validate(request.look.params);
    const minihost::RenderSettings& settings = request.look.settings;
    const minihost::TimeBase time = minihost::MakeTimeBase(settings.fpsNum, settings.fpsDen);
    // Divides rather than multiplies, as frame * step could itself overflow. With a step of 1001
    // the last frame accepted is 2145338.
    if (request.frame > std::numeric_limits<int32_t>::max() / time.step)
        throw InputError("frame " + std::to_string(request.frame) + " lies beyond the host's time range");
    if (settings.shutterAngle < 0.0 || settings.shutterAngle > 720.0)
        throw InputError("\"shutterAngle\" must be 0 to 720 degrees");
    if (settings.shutterPhase < -360.0 || settings.shutterPhase > 360.0)
        throw InputError("\"shutterPhase\" must be -360 to 360 degrees");
}

// Returns a reference to inputFrame_, which the next call may overwrite; callers must be done with
// it before they release lock_.
const minihost::HostWorld& PreviewRenderer::InputFrame(int32_t frame, Depth depth)
{
    // Every slider position of a still shares one cached picture.
    if (input().still)
        frame = 0;
    if (inputFrameIs_ == std::pair(frame, depth))
        return inputFrame_;
    // After frame 10, a request for 4 opens the source anew. The same frame at another depth is
    // not "before", so it is read from the open source.
    if (frame < lastRead_) {
        source_ = OpenFrameSource(options_.render);
        lastRead_ = -1;
    }
    // The key is dropped before the read and set after it, so a read that throws leaves no key and
    // the next call reads again. The draft copy belongs to the old frame and goes with it.
    inputFrameIs_.reset();
    draftInputFresh_ = false;
    inputFrame_ = source_->Read(frame, depth);
    lastRead_ = frame;
    inputFrameIs_ = std::pair(frame, depth);
    return inputFrame_;
}

std::optional<std::string> PreviewRenderer::Render(
    const FrameLook& request, FrameQuality quality, const std::function<bool()>& stillWanted)
{
    // Requests queue here, so stillWanted is asked after the wait, when a newer request may have
    // arrived.
    std::lock_guard lock(lock_);
    if (stillWanted && !stillWanted())
        return std::nullopt;
    const minihost::HostWorld& input = InputFrame(request.frame, *request.look.depth);
    minihost::RenderSettings settings = request.look.settings;
    // Stays null for Full and Exact, which render from the input at full size.
    const minihost::HostWorld* downsampled = nullptr;
    if (quality == FrameQuality::Draft) {
        // The same factor must go to the settings and to Downsample below.
        settings.downsampleX = settings.downsampleY = draftFactor();
        // Kept while the input frame stays, as a host keeps a layer's
        // downsampled copy: a draft then costs only the render.
        if (!draftInputFresh_) {
            draftInput_ = minihost::Downsample(input, draftFactor(), draftFactor());
            draftInputFresh_ = true;
        }
        downsampled = &draftInput_;
    }
    // Gets the requested frame even for a still, whose picture is that of frame 0: the parameters
    // can still change over time.
    host_.RenderInto(input, downsampled, request.frame, settings, request.look.params, output_);
    switch (quality) {
    case FrameQuality::Draft:
        return ViewImage(output_, kDraftQuality);
    case FrameQuality::Full:
        return ViewImage(output_, kFullQuality);
    case FrameQuality::Exact:
        // Leaves the switch for the PNG below, whatever the picture's size.
        break;
    }
    return EncodeImageFile("frame.png", output_);
}

const char* PictureType(const std::string& picture)
{
    // Matches the start of the PNG signature at position 0 only; anything else is taken for JPEG,
    // the other format ViewImage makes.
    return picture.rfind("\x89PNG", 0) == 0 ? "image/png" : "image/jpeg";
}

std::string PreviewRenderer::InputJpeg(const FrameLook& request)
{
    std::lock_guard lock(lock_);
    // Shares the cached frame with Render, so switching between the two views of one frame at one
    // depth reads it once.
    return ViewImage(InputFrame(request.frame, *request.look.depth), kFullQuality);
}

nlohmann::json PreviewRenderer::ValuesAt(const FrameLook& request) const
{
    const minihost::EffectParams& params = request.look.params;
    const double frame = request.frame;
    nlohmann::json values = nlohmann::json::object();
    for (const ParamRow& row : kParamRows) {
        nlohmann::json& value = values[row.member];
        // The form also tells which member pointer of the row to use: pointTrack for a point,
        // track for the others.
        switch (row.form) {
        case ParamForm::Point: {
            const minihost::Point point = (params.*row.pointTrack)->At(frame);
            value = { { "x", point.x }, { "y", point.y } };
            break;
        }
        case ParamForm::Number:
            value = (params.*row.track)->At(frame);
            break;
        case ParamForm::Style:
            // HeldAt rather than At, here and for switches: a value between two styles, or between
            // on and off, would mean nothing.
            value = (params.*row.track)->HeldAt(frame);
            break;
        case ParamForm::Switch:
            value = (params.*row.track)->HeldAt(frame) != 0.0;
            break;
        }
    }
    return values;
}

} // namespace ornavel::cli
