/*
 * Runs IterateRows and RowHandoff over small worlds with callbacks that leave traces, then reads
 * the traces back. Visit counts its calls and marks the output pixel, so a test can tell which
 * pixels ran, how often, and whether a source pixel came with them. Throws and Stamp serve the
 * failure case and the hand-off case. In the hand-off test a sink copies every row it is given
 * into a second world, which has to equal the frame after each step. The callbacks run on pool
 * threads, so what they share is atomic or only read while an iteration runs.
 */
#include "minihost/Iterate.h"
#include "minihost/Rects.h"
#include "minihost/RowHandoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace minihost {
namespace {

    // The state behind Visit's refcon, shared by all threads of one call. A test fills failing
    // before it iterates and leaves it alone until the call returns, so the plain set needs no
    // lock.
    struct Visits {
        int32_t width;
        // Built at its full size at once, because atomics can be neither copied nor moved and the
        // vector could not grow later.
        std::vector<std::atomic<int>> count;
        std::set<std::pair<int32_t, int32_t>> failing; // (x, y) that return a code
        explicit Visits(int32_t w, int32_t h)
            : width(w)
            , count(static_cast<size_t>(w) * static_cast<size_t>(h))
        {
        }
    };

    // Counts the visit, marks the output pixel with its own position, and
    // fails where asked with a code that names the pixel.
    HostError Visit(void* refcon, int32_t x, int32_t y, Pixel8* in, Pixel8* out)
    {
        Visits& visits = *static_cast<Visits*>(refcon);
        // Row-major index: in a world 37 wide, pixel (5, 3) counts at 3 * 37 + 5 = 116. A wrong
        // width in Visits would count for another pixel.
        ++visits.count[static_cast<size_t>(y) * static_cast<size_t>(visits.width) + static_cast<size_t>(x)];
        *out = Pixel8 { 1, static_cast<uint8_t>(x), static_cast<uint8_t>(y),
            static_cast<uint8_t>(in != nullptr) };
        // The pixel is counted and written even when it fails. Starting at 1000 keeps the code of
        // pixel (0, 0) apart from kHostErrNone.
        return visits.failing.count({ x, y }) != 0 ? 1000 + y * visits.width + x : kHostErrNone;
    }

    TEST(Iterate, VisitsEveryPixelOfTheAreaOnceOnItsOwnOutput)
    {
        // One thread gives the plain sequential case, and seven share out the 17 rows of the area
        // unevenly.
        for (unsigned threads : { 1u, 7u }) {
            ThreadPool pool(threads);
            HostWorld world(37, 23, Depth::Bits8);
            Visits visits(37, 23);
            // Left, top, right, bottom, with right and bottom outside: columns 5 to 29 and rows 3
            // to 19, which is 25 * 17 = 425 visits.
            const HostRect area { 5, 3, 30, 20 };
            ASSERT_EQ(
                IterateRows<Pixel8>(pool, nullptr, &area, &visits, Visit, &world.world()), kHostErrNone);
            for (int32_t y = 0; y < 23; ++y)
                for (int32_t x = 0; x < 37; ++x) {
                    const bool inside = x >= 5 && x < 30 && y >= 3 && y < 20;
                    ASSERT_EQ(
                        visits.count[static_cast<size_t>(y) * 37 + static_cast<size_t>(x)], inside ? 1 : 0)
                        << x << "," << y;
                    // Visit writes alpha 1, so alpha 0 outside the area shows the pixel untouched.
                    // This needs a new world to start out cleared.
                    const Pixel8& p = world.At<Pixel8>(x, y);
                    ASSERT_EQ(p.alpha, inside ? 1 : 0);
                    if (inside) {
                        // Red and green prove that out belonged to the (x, y) passed with it. Blue
                        // is 0 because no source world was given, so in was null.
                        ASSERT_TRUE(p.red == x && p.green == y && p.blue == 0);
                    }
                }
        }
    }

    TEST(Iterate, HandsOverTheSourcePixelWhereThereIsOne)
    {
        ThreadPool pool(3);
        // The source is smaller than the destination both ways, so (3, 1) is its last pixel, (4,
        // 1) lies right of it and (0, 2) below it. Only the first may come with a non-null in.
        HostWorld source(4, 2, Depth::Bits8);
        HostWorld destination(6, 3, Depth::Bits8);
        Visits visits(6, 3);
        ASSERT_EQ(
            IterateRows<Pixel8>(pool, &source.world(), nullptr, &visits, Visit, &destination.world()), 0);
        EXPECT_EQ(destination.At<Pixel8>(3, 1).blue, 1);
        EXPECT_EQ(destination.At<Pixel8>(4, 1).blue, 0);
        EXPECT_EQ(destination.At<Pixel8>(0, 2).blue, 0);
    }

    TEST(Iterate, ReturnsTheFirstCodeInRowMajorOrderWhateverTheThreadsDo)
    {
        ThreadPool pool(8);
        HostWorld world(40, 30, Depth::Bits8);
        // Later rows fail early and cheaply; the result still comes from the
        // first failing pixel in reading order, (35, 3) before (0, 4).
        for (int run = 0; run < 50; ++run) {
            // Made anew for each run, since the check below wants counts of exactly 1. The 50
            // repeats give the threads a chance to finish in different orders.
            Visits visits(40, 30);
            // (39, 3) fails in the same row as (35, 3), so order within a row counts as well. The
            // expected code is 1000 + 3 * 40 + 35 = 1155.
            visits.failing = { { 2, 29 }, { 0, 4 }, { 35, 3 }, { 39, 3 }, { 10, 20 } };
            EXPECT_EQ(IterateRows<Pixel8>(pool, nullptr, nullptr, &visits, Visit, &world.world()),
                1000 + 3 * 40 + 35);
            // Only rows 0 to 2 have a certain count. Whether a row after the failing one ran
            // depends on the threads, so nothing is asked about those.
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 40; ++x)
                    ASSERT_EQ(visits.count[static_cast<size_t>(y) * 40 + static_cast<size_t>(x)],
                        1); // rows before it all ran
        }
    }

    // Throws an int, which a handler for std::exception would not catch. Each row that reaches x
    // == 3 throws, so several threads may do so in one call.
    HostError Throws(void*, int32_t x, int32_t, Pixel8*, Pixel8*)
    {
        if (x == 3)
            throw 42;
        return kHostErrNone;
    }

    TEST(Iterate, KeepsExceptionsOnTheirThreadAndRefusesBadWorlds)
    {
        ThreadPool pool(4);
        HostWorld world(8, 8, Depth::Bits8);
        // An exception that left a thread's own function would end the process through
        // std::terminate, so reaching this comparison is already part of the test.
        EXPECT_EQ(
            IterateRows<Pixel8>(pool, nullptr, nullptr, nullptr, Throws, &world.world()), kHostErrInternal);

        HostWorld deep(8, 8, Depth::Bits16);
        Visits visits(8, 8);
        EXPECT_EQ(
            IterateRows<Pixel8>(pool, nullptr, nullptr, &visits, Visit, &deep.world()), kBadCallbackArgument);
        EXPECT_EQ(IterateRows<Pixel8>(pool, nullptr, nullptr, &visits, Visit, nullptr), kBadCallbackArgument);
        // Four rows high but no columns wide. An empty area is success with nothing to do, not a
        // bad argument.
        const HostRect empty { 4, 4, 4, 8 };
        EXPECT_EQ(IterateRows<Pixel8>(pool, nullptr, &empty, &visits, Visit, &world.world()), kHostErrNone);
        EXPECT_EQ(visits.count[0], 0);
    }

    // Writes the stamp its refcon points at into every pixel.
    HostError Stamp(void* refcon, int32_t x, int32_t y, Pixel8*, Pixel8* out)
    {
        *out = Pixel8 { *static_cast<uint8_t*>(refcon), static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7 };
        return kHostErrNone;
    }

    // Writes into a frame the ways a module can, one after another, and
    // checks after each that the rows handed on are the frame's rows, and
    // how often each went: whole rows go from inside iterate, anything else
    // waits for Finish, which hands on only what changed since.
    TEST(RowHandoff, HandsOnEveryRowWrittenSinceItLastWent)
    {
        constexpr int32_t kWidth = 9, kHeight = 6;
        struct Seen {
            // Starts separate from the frame and is filled by the sink alone, so a row that was
            // changed but not handed on shows up as a difference.
            HostWorld rows { kWidth, kHeight, Depth::Bits8 };
            std::vector<int> calls = std::vector<int>(kHeight);
        } seen;
        const RowSink sink { [](void* context, const World& frame, int32_t first, int32_t count) {
                                Seen& s = *static_cast<Seen*>(context);
                                for (int32_t y = first; y < first + count; ++y) {
                                    // Steps through the frame by rowBytes but copies only the
                                    // kWidth pixels, so padding at the end of a row does not
                                    // matter.
                                    std::memcpy(s.rows.Row<Pixel8>(y),
                                        static_cast<const uint8_t*>(frame.data)
                                            + size_t(y) * size_t(frame.rowBytes),
                                        size_t(kWidth) * sizeof(Pixel8));
                                    ++s.calls[size_t(y)];
                                }
                            },
            &seen };
        ThreadPool pool(3);
        HostWorld frame(kWidth, kHeight, Depth::Bits8);
        HostWorld elsewhere(kWidth, kHeight, Depth::Bits8);
        RowHandoff handoff(sink, frame.world());
        uint8_t stamp = 0;
        // Iterates over all of destination, with the hook the handoff gives.
        const auto iterate = [&](World destination, bool wholeRows) {
            // A new stamp each time makes every pixel written differ from what the last pass left
            // there. With a repeated value, a row that was not handed on could still compare
            // equal.
            ++stamp;
            // Declared in this scope so that it outlives the IterateRows call that is given done.
            RowHandoff::Hook hook;
            const RowDone* done = handoff.ForIterate(
                destination, HostRect { 0, 0, destination.width, destination.height }, hook);
            EXPECT_EQ(done != nullptr, wholeRows) << int(stamp);
            ASSERT_EQ(
                IterateRows<Pixel8>(pool, nullptr, nullptr, &stamp, Stamp, &destination, done), kHostErrNone);
        };
        // The counts add up from the start of the test, so each list below is the one before it
        // plus what this step handed on.
        const auto expect = [&](std::vector<int> calls, const char* step) {
            handoff.Finish(pool);
            EXPECT_EQ(seen.calls, calls) << step;
            EXPECT_TRUE(seen.rows.SamePixels(frame)) << step;
        };

        iterate(frame.world(), true);
        // Every row has already gone once by now. The next line runs Finish and expects the same
        // counts, so Finish must not send these rows again.
        EXPECT_EQ(seen.calls, std::vector<int>(kHeight, 1)); // before Finish
        expect({ 1, 1, 1, 1, 1, 1 }, "the whole frame");
        iterate(ViewOf(frame.world(), HostRect { 0, 2, kWidth, 4 }), true);
        expect({ 1, 1, 2, 2, 1, 1 }, "whole rows 2 and 3");
        // Columns 2 to 4 of rows 1 to 3, so no row is written in full and no hook is given. All
        // six counts then rise by one, not just those of rows 1 to 3: Finish hands on the whole
        // frame here.
        iterate(ViewOf(frame.world(), HostRect { 2, 1, 5, 4 }), false);
        expect({ 2, 2, 3, 3, 2, 2 }, "a part of some rows");
        // Writing to a world that is not the frame, and reporting it, must leave the counts as
        // they were.
        iterate(elsewhere.world(), false);
        handoff.Written(elsewhere.world());
        expect({ 2, 2, 3, 3, 2, 2 }, "another world");
        // A direct write passes through no iterate, so the handoff learns of it only from Written.
        // One pixel in the last corner again raises all six counts.
        frame.At<Pixel8>(8, 5) = Pixel8 { 9, 9, 9, 9 };
        handoff.Written(ViewOf(frame.world(), HostRect { 8, 5, 9, 6 }));
        expect({ 3, 3, 4, 4, 3, 3 }, "a fill in the frame");
    }

} // namespace
} // namespace minihost
