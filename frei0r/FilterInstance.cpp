#include "frei0r/FilterInstance.h"

#include "frei0r/FrameConversion.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace ornavel::frei0r {

FilterInstance::FilterInstance(int32_t width_, int32_t height_, const std::filesystem::path& modulePath)
    : width(width_)
    , height(height_)
    , module(minihost::Module::Load(modulePath))
    , host(module)
    , input(width_, height_, minihost::Depth::Bits8)
    , settings(DefaultFilterSettings())
{
}

namespace {

    void RenderOrThrow(FilterInstance& instance, const uint32_t* in, uint32_t* out)
    {
        ReadFrame(in, instance.input);
        const minihost::HostWorld result = instance.host.Render(instance.input, 0,
            minihost::RenderSettings {}, ToEffectParams(instance.settings, instance.width, instance.height));
        // The frame is exactly width x height pixels: a result of another
        // size or depth must not be written into it.
        if (result.width() != instance.width || result.height() != instance.height
            || result.depth() != minihost::Depth::Bits8)
            throw std::logic_error("the host returned a frame of another size or depth");
        WriteFrame(result, out);
    }

} // namespace

void RenderFilterFrame(FilterInstance& instance, const uint32_t* in, uint32_t* out) noexcept
{
    std::lock_guard<std::mutex> lock(instance.busy);
    try {
        RenderOrThrow(instance, in, out);
        return;
    } catch (const std::exception& error) {
        if (!instance.failureReported)
            std::fprintf(stderr, "vq_ornavel: %s; frames pass through unchanged\n", error.what());
    } catch (...) {
        if (!instance.failureReported)
            std::fprintf(stderr, "vq_ornavel: rendering failed; frames pass through unchanged\n");
    }
    instance.failureReported = true;
    if (in != out)
        std::memmove(out, in, static_cast<size_t>(instance.width) * static_cast<size_t>(instance.height) * 4);
}

} // namespace ornavel::frei0r
