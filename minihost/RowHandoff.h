// Hands a render's output rows to the caller's RowSink as they become final:
// rows an iterate call writes across the frame's full width go on right after
// the call finishes each of them, on the thread that wrote it, while the row
// is still in cache; every other row goes on in one pass after the render
// command. Which rows were handed on since they were last written is kept
// per row.
#pragma once

#include "minihost/Iterate.h"
#include "minihost/MiniHost.h"
#include "minihost/ThreadPool.h"

#include <cstdint>
#include <vector>

namespace minihost {

class RowHandoff {
public:
    RowHandoff(const RowSink& sink, World& frame);

    // What one iterate call needs, kept by the caller for the call.
    struct Hook {
        RowDone done {};
        RowHandoff* handoff = nullptr;
        int32_t firstRow = 0; // the frame row of the destination's row 0
    };

    // For an iterate call into destination over rect (destination's
    // coordinates, clipped): when the call covers whole rows of the frame,
    // sets hook up to hand each row on once the call has finished it (until
    // then those rows count as not handed on) and returns its RowDone;
    // otherwise returns null, and when destination lies in the frame's
    // pixels every row counts as not handed on.
    const RowDone* ForIterate(const World& destination, const HostRect& rect, Hook& hook);

    // Something other than iterate wrote pixels of destination (a fill, or
    // the host clearing around the result).
    void Written(const World& destination);

    // Hands on every row not handed on since it was last written, bands of
    // rows on the pool.
    void Finish(ThreadPool& pool);

private:
    static void RowFinished(void* context, int32_t y);
    bool Overlaps(const World& destination) const;

    RowSink sink_;
    World& frame_;
    std::vector<uint8_t> handed_; // per frame row: 1 once handed on since last written
};

} // namespace minihost
