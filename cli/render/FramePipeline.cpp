/*
 * Passes frames from a reader thread through the calling thread to writer threads by way of two
 * queues. One mutex guards the queues, counters and flags, and one condition variable announces
 * every change to them, with notify_all because the stages wait for different things. The reader
 * takes a slot before it decodes a frame and the writer gives it back after writing, which bounds
 * the frames held. The end travels the same way: readDone_ lets rendering finish, then renderDone_
 * lets the writers finish, while stopped_ ends all of them early.
 */
#include "FramePipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ornavel::cli {

namespace {
    struct Frame {
        int32_t number;
        minihost::HostWorld world;
    };

    // What the stages share, under one lock.
    class Pipeline {
    public:
        Pipeline(int32_t first, int32_t last, const PipelineStages& stages)
            : first_(first)
            , last_(last)
            , stages_(stages)
            , inFlightLimit_(std::clamp(stages.framesInFlight, 2, kMaxFramesInFlight))
        {
        }

        int64_t Run()
        {
            std::thread reader([this] { Guarded([this] { Read(); }); });
            std::vector<std::thread> writers;
            // One slot is left for the other stages: a limit of 4 allows up to 3 writers, a limit
            // of 2 just one.
            const int count = std::clamp(stages_.writers, 1, inFlightLimit_ - 1);
            for (int i = 0; i < count; ++i)
                writers.emplace_back([this] { Guarded([this] { Write(); }); });
            // Guarded here as well, because an exception leaving Run before the joins would
            // destroy running threads and terminate the program.
            Guarded([this] { Render(); });
            {
                // Writers stop once the queue is empty; on a failure at once.
                std::lock_guard lock(lock_);
                renderDone_ = true;
            }
            changed_.notify_all();
            reader.join();
            for (std::thread& writer : writers)
                writer.join();
            // All threads are joined by now, so failure_ and written_ can be read without the
            // lock.
            if (failure_)
                std::rethrow_exception(failure_);
            return written_;
        }

    private:
        // Runs a stage; its failure stops every stage.
        template <typename Stage> void Guarded(Stage stage)
        {
            try {
                stage();
            } catch (...) {
                std::lock_guard lock(lock_);
                // Later failures are dropped, as they may just follow from the first.
                if (!failure_)
                    failure_ = std::current_exception();
                stopped_ = true;
                changed_.notify_all();
            }
        }

        void Read()
        {
            // The 64-bit counter can step past a last frame of 2147483647, where an int32_t would
            // overflow. With first above last nothing is read and Run returns 0.
            for (int64_t frame = first_; frame <= last_; ++frame) {
                {
                    std::unique_lock lock(lock_);
                    changed_.wait(lock, [this] { return stopped_ || inFlight_ < inFlightLimit_; });
                    if (stopped_)
                        return;
                    ++inFlight_;
                }
                std::optional<minihost::HostWorld> world = stages_.read(int32_t(frame));
                if (!world) {
                    // No frame came of this slot, so it is given back; leaving the loop then sets
                    // readDone_ just as after the last frame.
                    std::lock_guard lock(lock_);
                    --inFlight_;
                    break;
                }
                Frame read { int32_t(frame), std::move(*world) };
                {
                    std::lock_guard lock(lock_);
                    toRender_.push_back(std::move(read));
                }
                changed_.notify_all();
            }
            std::lock_guard lock(lock_);
            readDone_ = true;
            changed_.notify_all();
        }

        void Render()
        {
            for (;;) {
                Frame input;
                {
                    std::unique_lock lock(lock_);
                    changed_.wait(lock, [this] { return stopped_ || !toRender_.empty() || readDone_; });
                    // An empty queue here means readDone_ is set, so frames already queued are
                    // rendered before the stage ends.
                    if (stopped_ || toRender_.empty())
                        return;
                    input = std::move(toRender_.front());
                    toRender_.pop_front();
                }
                // Rendered without the lock, so that reading and writing go on meanwhile.
                Frame output { input.number, stages_.render(input.world, input.number) };
                input.world = minihost::HostWorld(); // freed before the frame waits to be written
                {
                    std::lock_guard lock(lock_);
                    toWrite_.push_back(std::move(output));
                }
                changed_.notify_all();
            }
        }

        void Write()
        {
            for (;;) {
                Frame output;
                {
                    std::unique_lock lock(lock_);
                    changed_.wait(lock, [this] { return stopped_ || !toWrite_.empty() || renderDone_; });
                    if (stopped_ || toWrite_.empty())
                        return;
                    output = std::move(toWrite_.front());
                    toWrite_.pop_front();
                }
                // Also outside the lock: several writers can be in here at once and may finish out
                // of order.
                stages_.write(std::move(output.world), output.number);
                {
                    std::lock_guard lock(lock_);
                    --inFlight_;
                    ++written_;
                    // Holding the lock keeps these calls one at a time, but a slow callback holds
                    // up all stages.
                    if (stages_.frameDone)
                        stages_.frameDone();
                }
                // Wakes the reader, which may be waiting for the slot just freed.
                changed_.notify_all();
            }
        }

        const int32_t first_;
        const int32_t last_;
        // A reference, so the stages must outlive the run.
        const PipelineStages& stages_;
        const int inFlightLimit_;

        std::mutex lock_;
        std::condition_variable changed_;
        std::deque<Frame> toRender_;
        std::deque<Frame> toWrite_;
        int inFlight_ = 0;
        int64_t written_ = 0;
        bool readDone_ = false;
        bool renderDone_ = false;
        bool stopped_ = false;
        std::exception_ptr failure_;
    };
} // namespace

int64_t RunPipeline(int32_t first, int32_t last, const PipelineStages& stages)
{
    return Pipeline(first, last, stages).Run();
}

} // namespace ornavel::cli
