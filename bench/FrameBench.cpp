// Whole frames through the module's MainEntry and the stand-in host: a
// 1920 x 1080 picture, classic and smart render, at each depth, on 1 thread
// and on more. Still frames have the shutter closed; the blurred frames open
// it by 180 degrees while "Rotation" turns (line blur) or, with "Wheel",
// "Size" changes (step blur). Every frame goes through Host::Render, as the
// renderer renders it, except in the timeline: there the still 8-bit frame
// is rendered into a kept world with a row sink that times its rows, on one
// thread and on every core, to say where a frame's time goes.
#include "bench/BenchInput.h"
#include "bench/Registration.h"
#include "bench/ScalingRounds.h"

#include "minihost/MiniHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace ornavel::bench {

namespace {

    // A frame benchmark's name: "frame/<protocol>/<motion>/<depth>".
    std::string FrameName(const std::string& protocol, const std::string& motion, const std::string& depth)
    {
        return "frame/" + protocol + "/" + motion + "/" + depth;
    }

    const minihost::Module& LoadedModule()
    {
        static const minihost::Module module = minihost::Module::Load(ORNAVEL_MODULE_PATH);
        return module;
    }

    enum class Motion { Still, Turning, Growing };

    minihost::EffectParams ParamsFor(Motion motion)
    {
        minihost::EffectParams params;
        params.size = minihost::Animated(20.0);
        params.rotation = minihost::Animated(30.0);
        if (motion == Motion::Turning)
            params.rotation = minihost::Animated({ { 0, 30.0 }, { 1, 40.0 } });
        // "Flower", the default, blurs a size change along straight paths
        // too; "Wheel" takes the steps.
        if (motion == Motion::Growing) {
            params.size = minihost::Animated({ { 0, 20.0 }, { 1, 24.0 } });
            params.mirroring = minihost::Animated(2.0);
        }
        return params;
    }

    template <typename Pixel>
    void RunFrame(benchmark::State& state, minihost::Protocol protocol, Motion motion)
    {
        const minihost::HostWorld input = MakePicture<Pixel>(kFrameWidth, kFrameHeight);
        minihost::RenderSettings settings;
        settings.protocol = protocol;
        settings.threads = static_cast<unsigned>(state.range(0));
        settings.shutterAngle = motion == Motion::Still ? 0.0 : 180.0;
        const minihost::EffectParams params = ParamsFor(motion);
        minihost::Host host(LoadedModule());
        // Host::Render, the call the renderer makes: every frame is a new
        // world the caller takes away. The first frame also starts the
        // host's threads.
        try {
            benchmark::DoNotOptimize(host.Render(input, 0, settings, params));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        for (auto _ : state) {
            minihost::HostWorld frame = host.Render(input, 0, settings, params);
            benchmark::DoNotOptimize(frame.world().data);
            benchmark::ClobberMemory();
        }
        state.counters["per_px"] = benchmark::Counter(double(kFrameWidth) * kFrameHeight,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    // The still 8-bit frame on one thread against every core, in rounds.
    void RunFrameRounds(benchmark::State& state, minihost::Protocol protocol)
    {
        const minihost::HostWorld input = MakePicture<Pixel8>(kFrameWidth, kFrameHeight);
        const minihost::EffectParams params = ParamsFor(Motion::Still);
        minihost::RenderSettings settings;
        settings.protocol = protocol;
        minihost::Host one(LoadedModule());
        minihost::Host all(LoadedModule());
        const auto render = [&](minihost::Host& host, unsigned threads) {
            settings.threads = threads;
            minihost::HostWorld frame = host.Render(input, 0, settings, params);
            benchmark::DoNotOptimize(frame.world().data);
            benchmark::ClobberMemory();
        };
        const unsigned cores = static_cast<unsigned>(Cores());
        const ScalingWork reference = MultiplyAddReference();
        try {
            RunScalingRounds(
                state, [&] { render(one, 1); }, [&] { render(all, cores); }, &reference);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
    }

    // ---- Where a frame's time goes on every core ----------------------------
    //
    // A row sink stamps each row as iterate finishes it, on the thread that
    // wrote it; a row's time is the gap to the same thread's previous stamp
    // (each thread's first row, which also holds its wake-up, is left out).

    using Clock = std::chrono::steady_clock;

    // A number for each thread that stamps a row, given on its first one.
    int32_t ThreadNumber()
    {
        static std::atomic<int32_t> count { 0 };
        thread_local const int32_t number = count.fetch_add(1, std::memory_order_relaxed);
        return number;
    }

    struct RowStamp {
        Clock::time_point at;
        int32_t thread = 0;
    };

    struct RowStamps {
        std::vector<RowStamp> stamps = std::vector<RowStamp>(kFrameHeight);
        std::atomic<int32_t> next { 0 };
        std::atomic<int32_t> handedLater { 0 }; // rows not handed on from inside iterate
    };

    void StampRow(void* context, const World&, int32_t, int32_t count)
    {
        RowStamps& rows = *static_cast<RowStamps*>(context);
        // Rows handed on after the render command come in bands, not one by
        // one as iterate finishes them; they have no time of their own.
        if (count != 1) {
            rows.handedLater.fetch_add(count, std::memory_order_relaxed);
            return;
        }
        const RowStamp stamp { Clock::now(), ThreadNumber() };
        const int32_t at = rows.next.fetch_add(1, std::memory_order_relaxed);
        if (at < static_cast<int32_t>(rows.stamps.size()))
            rows.stamps[static_cast<size_t>(at)] = stamp;
    }

    struct FrameTimes {
        double frameUs = 0; // the whole RenderInto call
        double rowUs = 0; // the median row
        double spanUs = 0; // from the first row's start (estimated) to the last row's end
        std::vector<double> threadRowUs; // each thread's mean row, threads with two rows or more
    };

    double Micro(Clock::duration duration)
    {
        return std::chrono::duration<double, std::micro>(duration).count();
    }

    // One frame into `output` through `host`, its rows stamped.
    FrameTimes TimeRows(minihost::Host& host, const minihost::HostWorld& input,
        const minihost::RenderSettings& settings, const minihost::EffectParams& params,
        minihost::HostWorld& output)
    {
        RowStamps rows;
        const minihost::RowSink sink { StampRow, &rows };
        const Clock::time_point start = Clock::now();
        host.RenderInto(input, nullptr, 0, settings, params, output, &sink);
        FrameTimes times;
        times.frameUs = Micro(Clock::now() - start);
        const size_t count = std::min(rows.stamps.size(), static_cast<size_t>(rows.next.load()));
        if (rows.handedLater.load() != 0 || count != rows.stamps.size())
            throw std::runtime_error("not every row was handed on from inside iterate, one at a time");
        std::vector<RowStamp> stamps(
            rows.stamps.begin(), rows.stamps.begin() + static_cast<ptrdiff_t>(count));
        std::sort(stamps.begin(), stamps.end(), [](const RowStamp& a, const RowStamp& b) {
            return a.thread != b.thread ? a.thread < b.thread : a.at < b.at;
        });
        std::vector<double> rowUs;
        Clock::time_point first = stamps.front().at;
        Clock::time_point last = stamps.front().at;
        for (size_t i = 0; i < stamps.size();) {
            size_t end = i + 1;
            for (; end < stamps.size() && stamps[end].thread == stamps[i].thread; ++end)
                rowUs.push_back(Micro(stamps[end].at - stamps[end - 1].at));
            if (end - i >= 2)
                times.threadRowUs.push_back(Micro(stamps[end - 1].at - stamps[i].at) / double(end - i - 1));
            first = std::min(first, stamps[i].at);
            last = std::max(last, stamps[end - 1].at);
            i = end;
        }
        times.rowUs = Quantile(rowUs, 0.5);
        times.spanUs = Micro(last - first) + times.rowUs;
        return times;
    }

    // The still 8-bit smart frame on one thread and on every core, in
    // alternating rounds: each round renders one frame on one thread and
    // several back to back on every core, each of those also through
    // Host::Render. Each all-thread frame is set against its round's
    // one-thread frame; the counters are medians over those pairs:
    // - row_us_one, row_us_all: a row's median time on one thread and on all;
    //   row_slowdown, their quotient;
    // - thread_fastest, thread_slowest: the fastest and the slowest thread's
    //   mean row over the one-thread row;
    // - capacity: the speed-up the threads' own row rates allow, the sum over
    //   the threads of the one-thread row time over the thread's (a thread
    //   that finished fewer than two rows counts for nothing);
    // - achieved: the one-thread frame's time over the all-thread frame's,
    //   and efficiency, achieved over capacity: what idle threads, wake-ups,
    //   the last rows and the work outside iterate leave unused;
    // - threads: how many threads finished two rows or more;
    // - outside_us: the all-thread frame's time outside its rows' span;
    // - fresh_world_us: how much longer Host::Render takes on every core than
    //   the same frame into a kept world: its new world and the clearing;
    // - frames: the number of all-thread frames.
    void RunFrameTimeline(benchmark::State& state)
    {
        // All-thread frames per round, back to back as a renderer's frames come.
        constexpr int kFramesOnAll = 8;
        const minihost::HostWorld input = MakePicture<Pixel8>(kFrameWidth, kFrameHeight);
        const minihost::EffectParams params = ParamsFor(Motion::Still);
        minihost::RenderSettings settings;
        settings.protocol = minihost::Protocol::Smart;
        minihost::Host one(LoadedModule());
        minihost::Host all(LoadedModule());
        minihost::HostWorld oneOutput;
        minihost::HostWorld allOutput;
        const unsigned cores = static_cast<unsigned>(Cores());
        const auto onOne = [&] {
            settings.threads = 1;
            return TimeRows(one, input, settings, params, oneOutput);
        };
        const auto onAll = [&] {
            settings.threads = cores;
            return TimeRows(all, input, settings, params, allOutput);
        };
        const auto freshOnAll = [&] {
            settings.threads = cores;
            const Clock::time_point start = Clock::now();
            minihost::HostWorld frame = all.Render(input, 0, settings, params);
            benchmark::DoNotOptimize(frame.world().data);
            return Micro(Clock::now() - start);
        };
        std::map<std::string, std::vector<double>> figures;
        try {
            onOne(); // starts the threads and fills the kept worlds
            for (auto _ : state) {
                for (int round = 0; round < kScalingRounds; ++round) {
                    FrameTimes single;
                    std::vector<FrameTimes> many;
                    std::vector<double> fresh;
                    const auto runAll = [&] {
                        onAll(); // the threads wake from a one-thread frame's pause: not counted
                        for (int i = 0; i < kFramesOnAll; ++i) {
                            many.push_back(onAll());
                            fresh.push_back(freshOnAll());
                        }
                    };
                    if (round % 2 == 0) {
                        single = onOne();
                        runAll();
                    } else {
                        runAll();
                        single = onOne();
                    }
                    for (size_t i = 0; i < many.size(); ++i) {
                        const FrameTimes& frame = many[i];
                        double capacity = 0;
                        for (double threadRow : frame.threadRowUs)
                            capacity += single.rowUs / threadRow;
                        const auto [fastest, slowest]
                            = std::minmax_element(frame.threadRowUs.begin(), frame.threadRowUs.end());
                        const double achieved = single.frameUs / frame.frameUs;
                        figures["row_us_one"].push_back(single.rowUs);
                        figures["row_us_all"].push_back(frame.rowUs);
                        figures["row_slowdown"].push_back(frame.rowUs / single.rowUs);
                        figures["thread_fastest"].push_back(*fastest / single.rowUs);
                        figures["thread_slowest"].push_back(*slowest / single.rowUs);
                        figures["threads"].push_back(double(frame.threadRowUs.size()));
                        figures["capacity"].push_back(capacity);
                        figures["achieved"].push_back(achieved);
                        figures["efficiency"].push_back(achieved / capacity);
                        figures["outside_us"].push_back(frame.frameUs - frame.spanUs);
                        figures["fresh_world_us"].push_back(fresh[i] - frame.frameUs);
                    }
                }
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        for (const auto& [name, values] : figures)
            state.counters[name] = Quantile(values, 0.5);
        state.counters["frames"] = double(figures["achieved"].size());
    }

    template <typename Pixel> void RegisterForDepth()
    {
        const struct {
            const char* name;
            minihost::Protocol protocol;
        } protocols[]
            = { { "classic", minihost::Protocol::Classic }, { "smart", minihost::Protocol::Smart } };
        const struct {
            const char* name;
            Motion motion;
        } motions[]
            = { { "still", Motion::Still }, { "line", Motion::Turning }, { "step", Motion::Growing } };
        for (const auto& protocol : protocols) {
            for (const auto& motion : motions) {
                const std::string name = FrameName(protocol.name, motion.name, DepthLabel<Pixel>());
                auto* bench = benchmark::RegisterBenchmark(
                    name.c_str(), [p = protocol.protocol, m = motion.motion](benchmark::State& state) {
                        RunFrame<Pixel>(state, p, m);
                    });
                bench->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
                for (int threads : ThreadCounts())
                    bench->Arg(threads);
            }
        }
    }

} // namespace

void RegisterFrameBenchmarks()
{
    RegisterForDepth<Pixel8>();
    RegisterForDepth<Pixel16>();
    RegisterForDepth<PixelFloat>();
    const std::string still8 = DepthLabel<Pixel8>();
    RegisterScalingRounds(FrameName("smart", "still", still8),
        [](benchmark::State& state) { RunFrameRounds(state, minihost::Protocol::Smart); });
    RegisterScalingRounds(FrameName("classic", "still", still8),
        [](benchmark::State& state) { RunFrameRounds(state, minihost::Protocol::Classic); });
    RegisterRunOnce("timeline/" + FrameName("smart", "still", still8), RunFrameTimeline);
}

} // namespace ornavel::bench
