#include "frei0r/FilterInstance.h"

#include "FallbackFilterDefaults.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace ornavel::frei0r {

FilterInstance::FilterInstance(int32_t width_, int32_t height_, const std::filesystem::path& modulePath)
    : width(width_)
    , height(height_)
    , module(minihost::Module::Load(modulePath))
    , host(std::in_place, *module)
    , input(width_, height_, minihost::Depth::Bits8)
    , defaults(DefaultFilterSettings(*module))
    , settings(defaults)
{
}

FilterInstance::FilterInstance(int32_t width_, int32_t height_, NoModule noModule)
    : width(width_)
    , height(height_)
    , whyNoModule(std::move(noModule.why))
    , defaults(kFallbackFilterDefaults)
    , settings(defaults)
{
}

namespace {

    // Read as a little-endian word, a frame pixel is red in the low byte and
    // alpha in the high one, a world pixel alpha low and blue high: one is
    // the other turned by a byte.
    static_assert(sizeof(Pixel8) == sizeof(uint32_t));
    static_assert(std::endian::native == std::endian::little);

    // `count` pixels, each word turned left (frame to world) or right by a byte.
    template <bool kToWorld> void Reorder(const uint8_t* from, uint8_t* to, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            uint32_t word;
            std::memcpy(&word, from + 4 * i, 4);
            word = kToWorld ? std::rotl(word, 8) : std::rotr(word, 8);
            std::memcpy(to + 4 * i, &word, 4);
        }
    }

    // Rows first .. first + count - 1 of an 8-bit world, written into a
    // packed frei0r frame of the world's width.
    void WriteFrameRows(const World& world, uint32_t* frame, int32_t first, int32_t count)
    {
        const size_t width = static_cast<size_t>(world.width);
        for (size_t y = static_cast<size_t>(first); y < static_cast<size_t>(first + count); ++y)
            Reorder<false>(static_cast<const uint8_t*>(world.data) + y * static_cast<size_t>(world.rowBytes),
                reinterpret_cast<uint8_t*>(frame + y * width), width);
    }

    // Rows of the frame the host hands on, written into the frei0r frame.
    struct FrameRows {
        uint32_t* frame;
        int32_t width;
        int32_t height;
    };

    void WriteRows(void* context, const World& world, int32_t first, int32_t count)
    {
        const FrameRows& rows = *static_cast<const FrameRows*>(context);
        // The frame is exactly width x height pixels: rows of a world of
        // another size or depth must not be written into it.
        if (world.width != rows.width || world.height != rows.height
            || minihost::DepthOfWorld(world) != minihost::Depth::Bits8)
            return;
        WriteFrameRows(world, rows.frame, first, count);
    }

    void RenderOrThrow(FilterInstance& instance, const uint32_t* in, uint32_t* out)
    {
        if (!instance.host)
            throw std::runtime_error(instance.whyNoModule);
        minihost::Host& host = *instance.host;
        minihost::RenderSettings renderSettings;
        renderSettings.threads = ThreadCount(instance.settings.threads);
        minihost::ThreadPool& pool = host.Pool(renderSettings.threads);
        ReadFrame(in, instance.input, pool);
        // Each row is turned back into frei0r's byte order as soon as it is
        // final, while it is still in cache, rather than in a pass of its own.
        FrameRows rows { out, instance.width, instance.height };
        const minihost::RowSink sink { WriteRows, &rows };
        host.RenderInto(instance.input, nullptr, 0, renderSettings,
            ToEffectParams(
                instance.settings, instance.defaults, *instance.module, instance.width, instance.height),
            instance.output, &sink);
        const minihost::HostWorld& result = instance.output;
        if (result.width() != instance.width || result.height() != instance.height
            || result.depth() != minihost::Depth::Bits8)
            throw std::logic_error("the host returned a frame of another size or depth");
    }

} // namespace

void ReadFrame(const uint32_t* frame, minihost::HostWorld& world, minihost::ThreadPool& pool)
{
    if (world.width() == 0 || world.height() == 0)
        return;
    const auto* from = reinterpret_cast<const uint8_t*>(frame);
    auto* to = reinterpret_cast<uint8_t*>(world.Row<Pixel8>(0)); // checks the depth
    const size_t width = static_cast<size_t>(world.width());
    const size_t rowBytes = static_cast<size_t>(world.world().rowBytes);
    pool.RunBands(world.height(), [&](int32_t first, int32_t count) {
        for (size_t y = static_cast<size_t>(first); y < static_cast<size_t>(first + count); ++y)
            Reorder<true>(from + y * width * 4, to + y * rowBytes, width);
    });
}

void WriteFrame(const minihost::HostWorld& world, uint32_t* frame, minihost::ThreadPool& pool)
{
    if (world.width() == 0 || world.height() == 0)
        return;
    world.Row<Pixel8>(0); // checks the depth
    pool.RunBands(world.height(),
        [&](int32_t first, int32_t count) { WriteFrameRows(world.world(), frame, first, count); });
}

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
