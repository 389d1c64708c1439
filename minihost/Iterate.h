// The iterate suites' work: call a per-pixel routine once for every pixel of
// an area, rows spread over the thread pool.
#pragma once

#include "minihost/MiniHost.h"
#include "minihost/Rects.h"
#include "minihost/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace minihost {

template <typename Pixel> using PixelRoutine = HostError (*)(void*, int32_t, int32_t, Pixel*, Pixel*);

// Told of each destination row an iterate call has finished with no failure,
// on the thread that wrote it. Must not throw.
struct RowDone {
    void (*function)(void* context, int32_t y) = nullptr;
    void* context = nullptr;
};

namespace iterate_detail {

    template <typename Pixel> Pixel* RowOf(World& world, int32_t y)
    {
        return reinterpret_cast<Pixel*>(
            static_cast<uint8_t*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowBytes);
    }

    inline bool Usable(const World* world, Depth depth)
    {
        return world != nullptr && world->width >= 0 && world->height >= 0
            && (world->data != nullptr || world->width == 0 || world->height == 0)
            && DepthOfWorld(*world) == depth;
    }

    // The first failure in row-major order. Rows fail independently; the one
    // with the lowest row number wins, and its code is the first failing call
    // of that row because each row runs left to right and stops there.
    class FirstFailure {
    public:
        bool After(int32_t y) const { return y > row_.load(std::memory_order_relaxed); }

        void Report(int32_t y, HostError code)
        {
            std::lock_guard lock(mutex_);
            if (y < row_.load(std::memory_order_relaxed)) {
                row_.store(y, std::memory_order_relaxed);
                code_ = code;
            }
        }

        HostError code() const { return code_; }

    private:
        std::atomic<int32_t> row_ { std::numeric_limits<int32_t>::max() };
        std::mutex mutex_; // taken only when a routine fails
        HostError code_ = kHostErrNone;
    };

} // namespace iterate_detail

// Calls routine(refcon, x, y, in, out) for every pixel of area (the whole
// destination when null), clipped to the destination's bounds. in is the
// source pixel at (x, y) when there is a source world and it holds that
// pixel, else null. Returns the first non-zero code in row-major order, else
// 0. With no failure every pixel is visited exactly once; after a failure,
// rows below it may be left out. Nothing thrown leaves a pool thread: a
// routine that throws counts as failing with 516. When done is given, it is
// told of each row right after the row's last pixel.
template <typename Pixel>
HostError IterateRows(ThreadPool& pool, World* source, const HostRect* area, void* refcon,
    PixelRoutine<Pixel> routine, World* destination, const RowDone* done = nullptr)
{
    using namespace iterate_detail;
    constexpr Depth depth = kDepthOf<Pixel>;
    if (routine == nullptr || !Usable(destination, depth) || (source != nullptr && !Usable(source, depth)))
        return kBadCallbackArgument;
    const HostRect rect = ClipToWorld(area, *destination);
    if (IsEmpty(rect))
        return kHostErrNone;

    FirstFailure failure;
    auto row = [&](int32_t index) noexcept {
        const int32_t y = rect.top + index;
        if (failure.After(y))
            return; // cannot change the result
        try {
            Pixel* out = RowOf<Pixel>(*destination, y);
            const bool sourceRow = source != nullptr && y < source->height;
            Pixel* in = sourceRow ? RowOf<Pixel>(*source, y) : nullptr;
            const int32_t inRight = sourceRow ? std::min(rect.right, source->width) : rect.left;
            for (int32_t x = rect.left; x < rect.right; ++x) {
                const HostError code = routine(refcon, x, y, x < inRight ? in + x : nullptr, out + x);
                if (code != kHostErrNone) {
                    failure.Report(y, code);
                    return;
                }
            }
            if (done != nullptr)
                done->function(done->context, y);
        } catch (...) {
            failure.Report(y, kHostErrInternal);
        }
    };
    pool.Run(rect.bottom - rect.top, row);
    return failure.code();
}

} // namespace minihost
