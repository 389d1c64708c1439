// Whole frames through the module's MainEntry and the stand-in host: a
// 1920 x 1080 picture, classic and smart render, at each depth, on 1 thread
// and on more. Still frames have the shutter closed; the blurred frames open
// it by 180 degrees while "Rotation" turns (line blur) or, with "Wheel",
// "Size" changes (step blur). Every frame goes through Host::Render, as the
// renderer renders it.
#include "bench/BenchInput.h"
#include "bench/Registration.h"
#include "bench/ScalingRounds.h"

#include "minihost/MiniHost.h"

#include <benchmark/benchmark.h>

#include <string>

namespace ornavel::bench {

namespace {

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
        try {
            RunScalingRounds(
                state, [&] { render(one, 1); }, [&] { render(all, cores); });
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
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
                const std::string name
                    = std::string("frame/") + protocol.name + "/" + motion.name + "/" + DepthLabel<Pixel>();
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
    RegisterScalingRounds("frame/smart/still/8",
        [](benchmark::State& state) { RunFrameRounds(state, minihost::Protocol::Smart); });
    RegisterScalingRounds("frame/classic/still/8",
        [](benchmark::State& state) { RunFrameRounds(state, minihost::Protocol::Classic); });
}

} // namespace ornavel::bench
