/*
 * Tracks, with one flag per frame row, which output rows the sink has already received. Around
 * each iterate call ForIterate either clears the flags of the rows about to be written and lends a
 * callback that hands each one on, or clears every flag when the write cannot be mapped to whole
 * rows. Finish then sends whatever is still unflagged, so it has to come after the last write to
 * the frame.
 */
#include "minihost/RowHandoff.h"

#include <algorithm>

namespace minihost {

RowHandoff::RowHandoff(const RowSink& sink, World& frame)
    : sink_(sink)
    , frame_(frame)
    , handed_(static_cast<size_t>(std::max(frame.height, 0)), 0)
{
}

namespace {

    uintptr_t Address(const void* data) { return reinterpret_cast<uintptr_t>(data); }

} // namespace

bool RowHandoff::Overlaps(const World& destination) const
{
    if (destination.data == nullptr || frame_.data == nullptr || destination.height <= 0)
        return false;
    const uintptr_t frameStart = Address(frame_.data);
    const uintptr_t frameEnd
        = frameStart + static_cast<uintptr_t>(frame_.rowBytes) * uintptr_t(frame_.height);
    const uintptr_t start = Address(destination.data);
    const uintptr_t end
        = start + uintptr_t(std::max(destination.rowBytes, 0)) * uintptr_t(destination.height);
    // Both byte ranges are half-open, so worlds that merely touch do not overlap. A destination
    // whose range is empty still counts as one byte at its start.
    return start < frameEnd && frameStart < std::max(end, start + 1);
}

const RowDone* RowHandoff::ForIterate(const World& destination, const HostRect& rect, Hook& hook)
{
    if (!Overlaps(destination) || IsEmpty(rect))
        return nullptr; // nothing of the frame is written
    // Unsigned, so this wraps when the destination starts before the frame; the address comparison
    // below rejects that case before the offset is used.
    const uintptr_t offset = Address(destination.data) - Address(frame_.data);
    const uintptr_t rowBytes = static_cast<uintptr_t>(frame_.rowBytes);
    // Whole rows: the destination starts at a frame row's first pixel, steps
    // by the frame's rows, and the call spans the frame's width.
    const bool wholeRows = Address(destination.data) >= Address(frame_.data)
        && destination.rowBytes == frame_.rowBytes && rowBytes != 0 && offset % rowBytes == 0
        && rect.left == 0 && rect.right == frame_.width;
    if (!wholeRows) {
        Written(destination);
        return nullptr;
    }
    const int64_t firstRow = static_cast<int64_t>(offset / rowBytes);
    if (firstRow + rect.bottom > frame_.height) {
        Written(destination);
        return nullptr;
    }
    // With firstRow 10 and rect rows 2 to 5, flags 12, 13 and 14 are cleared.
    std::fill(handed_.begin() + firstRow + rect.top, handed_.begin() + firstRow + rect.bottom, 0);
    hook.handoff = this;
    hook.firstRow = static_cast<int32_t>(firstRow);
    hook.done = RowDone { RowFinished, &hook };
    return &hook.done;
}

void RowHandoff::RowFinished(void* context, int32_t y)
{
    const Hook& hook = *static_cast<const Hook*>(context);
    RowHandoff& handoff = *hook.handoff;
    const int32_t row = hook.firstRow + y;
    handoff.sink_.function(handoff.sink_.context, handoff.frame_, row, 1);
    // Set only after the sink returns. Each row has its own byte, so threads finishing different
    // rows need no lock.
    handoff.handed_[static_cast<size_t>(row)] = 1;
}

void RowHandoff::Written(const World& destination)
{
    if (Overlaps(destination))
        std::fill(handed_.begin(), handed_.end(), 0);
}

void RowHandoff::Finish(ThreadPool& pool)
{
    if (std::find(handed_.begin(), handed_.end(), 0) == handed_.end())
        return;
    pool.RunBands(frame_.height, [&](int32_t first, int32_t count) {
        // Each run of rows not handed on goes in one call.
        int32_t y = first;
        while (y < first + count) {
            if (handed_[static_cast<size_t>(y)] != 0) {
                ++y;
                continue;
            }
            // Flags 0 0 1 0 from row 0 give two sink calls: rows 0 and 1 together, then row 3.
            int32_t end = y + 1;
            while (end < first + count && handed_[static_cast<size_t>(end)] == 0)
                ++end;
            sink_.function(sink_.context, frame_, y, end - y);
            y = end;
        }
    });
    std::fill(handed_.begin(), handed_.end(), 1);
}

} // namespace minihost
