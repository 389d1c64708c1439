// Whole frames through the frei0r filter as ffmpeg drives it: the built
// vq_ornavel.so opened with dlopen, one instance per frame size, the thread
// count set through its parameter, and f0r_update called on a packed RGBA
// frame, frame after frame. Still frames (the filter renders no blur) at
// 1920 x 1080 and 3840 x 2160, on one thread and on every core.
#include "bench/BenchInput.h"
#include "bench/Registration.h"
#include "bench/ScalingRounds.h"

#include "frei0r/Frei0rApi.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace ornavel::bench {

namespace {

    struct LoadedFilter {
        decltype(&f0r_construct) construct = nullptr;
        decltype(&f0r_destruct) destruct = nullptr;
        decltype(&f0r_set_param_value) setParam = nullptr;
        decltype(&f0r_update) update = nullptr;
        std::string error;
    };

    template <typename Function> bool Resolve(void* library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(dlsym(library, name));
        return function != nullptr;
    }

    // Opened once, as ffmpeg opens a filter it finds on FREI0R_PATH, and
    // kept open for the program's life.
    const LoadedFilter& Filter()
    {
        static const LoadedFilter filter = [] {
            LoadedFilter loaded;
            void* library = dlopen(ORNAVEL_FREI0R_FILTER, RTLD_NOW | RTLD_LOCAL);
            decltype(&f0r_init) init = nullptr;
            if (library == nullptr) {
                loaded.error = dlerror();
            } else if (!Resolve(library, "f0r_init", init)
                || !Resolve(library, "f0r_construct", loaded.construct)
                || !Resolve(library, "f0r_destruct", loaded.destruct)
                || !Resolve(library, "f0r_set_param_value", loaded.setParam)
                || !Resolve(library, "f0r_update", loaded.update)) {
                loaded.error = "the filter lacks a frei0r export";
            } else if (init() != 1) {
                loaded.error = "f0r_init failed";
            }
            return loaded;
        }();
        return filter;
    }

    // The benchmarks' picture as a frei0r frame: red, green, blue, alpha.
    std::vector<uint32_t> FrameOf(int32_t width, int32_t height)
    {
        const minihost::HostWorld picture = MakePicture<Pixel8>(width, height);
        std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const Pixel8& p = picture.At<Pixel8>(x, y);
                frame[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]
                    = uint32_t(p.red) | uint32_t(p.green) << 8 | uint32_t(p.blue) << 16
                    | uint32_t(p.alpha) << 24;
            }
        return frame;
    }

    // An instance for frames of width x height on `threads` threads, with
    // the still frames' rotation; null (and the state skipped) when the
    // filter cannot be loaded or set up.
    f0r_instance_t Construct(benchmark::State& state, int32_t width, int32_t height, int threads)
    {
        const LoadedFilter& filter = Filter();
        if (!filter.error.empty()) {
            state.SkipWithError(filter.error.c_str());
            return nullptr;
        }
        f0r_instance_t instance = filter.construct(unsigned(width), unsigned(height));
        if (instance == nullptr) {
            state.SkipWithError("f0r_construct failed");
            return nullptr;
        }
        double count = static_cast<double>(threads);
        filter.setParam(instance, &count, 5);
        double rotation = 30.0 / 360.0; // as the other still frames
        filter.setParam(instance, &rotation, 3);
        return instance;
    }

    void RunFilter(benchmark::State& state, int32_t width, int32_t height)
    {
        const LoadedFilter& filter = Filter();
        f0r_instance_t instance = Construct(state, width, height, static_cast<int>(state.range(0)));
        if (instance == nullptr)
            return;
        const std::vector<uint32_t> in = FrameOf(width, height);
        std::vector<uint32_t> out(in.size());
        // The first frame also starts the host's threads and makes its worlds.
        filter.update(instance, 0.0, in.data(), out.data());
        double time = 0;
        for (auto _ : state) {
            filter.update(instance, time, in.data(), out.data());
            benchmark::ClobberMemory();
            time += 1.0 / 24;
        }
        filter.destruct(instance);
        state.counters["per_px"] = benchmark::Counter(double(width) * height,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    // One thread against every core, in rounds, each on an instance of its own.
    void RunFilterRounds(benchmark::State& state, int32_t width, int32_t height, int cores)
    {
        const LoadedFilter& filter = Filter();
        f0r_instance_t one = Construct(state, width, height, 1);
        f0r_instance_t all = one != nullptr ? Construct(state, width, height, cores) : nullptr;
        if (all == nullptr) {
            if (one != nullptr)
                filter.destruct(one);
            return;
        }
        const std::vector<uint32_t> in = FrameOf(width, height);
        std::vector<uint32_t> out(in.size());
        const auto update = [&](f0r_instance_t instance) {
            filter.update(instance, 0.0, in.data(), out.data());
            benchmark::ClobberMemory();
        };
        const ScalingWork reference = MultiplyAddReference();
        RunScalingRounds(
            state, [&] { update(one); }, [&] { update(all); }, &reference);
        filter.destruct(one);
        filter.destruct(all);
    }

} // namespace

void RegisterFilterBenchmarks()
{
    const int cores = Cores();
    const struct {
        const char* name;
        int32_t width;
        int32_t height;
    } sizes[] = { { "1080p", 1920, 1080 }, { "4k", 3840, 2160 } };
    for (const auto& size : sizes) {
        auto* bench = benchmark::RegisterBenchmark(("filter/still/" + std::string(size.name)).c_str(),
            [width = size.width, height = size.height](
                benchmark::State& state) { RunFilter(state, width, height); });
        bench->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
        bench->Arg(1);
        if (cores > 1)
            bench->Arg(cores);
        RegisterScalingRounds("filter/still/" + std::string(size.name),
            [width = size.width, height = size.height, cores](
                benchmark::State& state) { RunFilterRounds(state, width, height, cores); });
    }
}

} // namespace ornavel::bench
