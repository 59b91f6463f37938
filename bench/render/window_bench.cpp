// A station frame drawn into a window without a GPU, at the design size and at twice it: the
// software compositor composes at about the design size and scales the finished frame into the
// window once, so the large window should cost little more than the small one.
//
// Every iteration draws the whole frame (the backdrop moves by a hair each time, so nothing of the
// last frame is reused). Windows come from SDL's dummy video driver unless SDL_VIDEODRIVER names
// another (x11 under Xvfb, to count the copy to the X server as well).

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/render/bench_pictures.h"
#include "engine/render/frame_scale.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#if defined(VC_BENCH_PARTICLES)
#include "engine/particles/emitter.h"
#endif

using namespace cove;

namespace {

using benchpics::backdrop;
using benchpics::blob;
using benchpics::savePng;

// The station of the headless benchmark: a backdrop, 60 props of about 100 x 100 (some turned or
// stretched), two emitters; and a window of each size with its renderer.
struct WindowStation {
    std::string dir;
    std::unique_ptr<TextureCache> cache;
    Ptr<Scene> scene;
    Sprite* back = nullptr;
    SDL_Window* windows[2] = {nullptr, nullptr};
    std::unique_ptr<Renderer> renderers[2];
    bool nudge = false;

    WindowStation() {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::abort();
        std::string templ = (std::filesystem::temp_directory_path() / "vc-bench-window-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        dir = templ + "/";
        savePng(dir + "backdrop.png", 640, 960, backdrop);
        savePng(dir + "blob_a.png", 100, 100, blob);
        savePng(dir + "blob_b.png", 96, 110, blob);
        cache = std::make_unique<TextureCache>(TextureCache::folder(dir));
        scene = Ptr<Scene>(Scene::create());
        back = Sprite::create("backdrop.png");
        back->setPosition(320, 480);
        scene->addChild(back);
        for (int i = 0; i < 60; ++i) {
            auto* s = Sprite::create(i % 2 ? "blob_a.png" : "blob_b.png");
            s->setPosition(60.0f + (i % 6) * 104, 80.0f + (i / 6) * 90);
            s->setOpacity(static_cast<Uint8>(160 + i % 4 * 30));
            if (i % 7 == 0) s->setRotation(15.0f * i);
            if (i % 9 == 0) s->setScale(1.4f, 0.8f);
            scene->addChild(s);
        }
#if defined(VC_BENCH_PARTICLES)
        benchpics::addStationEmitters(scene.get());
#endif
        const int sizes[2][2] = {{640, 960}, {1280, 1920}};
        for (int i = 0; i < 2; ++i) {
            windows[i] = SDL_CreateWindow("window bench", 0, 0, sizes[i][0], sizes[i][1], 0);
            if (!windows[i]) std::abort();
            renderers[i] = Renderer::createForWindow(windows[i], *cache, BackendChoice::Software);
            if (!renderers[i]) std::abort();
        }
        FramePool::current().drain();
    }
    // One whole windowed frame in window `i` (0: 640 x 960, 1: 1280 x 1920).
    void frame(int i) {
        nudge = !nudge;
        back->setPosition(nudge ? 320.001f : 320.0f, 480);
        renderers[i]->drawFrame(scene.get(), 0);
    }
    static WindowStation& get() {
        static WindowStation s;
        return s;
    }
};

void BM_WindowFrame(benchmark::State& state) {
    WindowStation& st = WindowStation::get();
    const int i = static_cast<int>(state.range(0));
    const std::uint64_t painted = st.renderers[i]->paintCounts().pixelsPainted;
    for (auto _ : state) st.frame(i);
    const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["composed_pixels"] = static_cast<double>(st.renderers[i]->paintCounts().pixelsPainted - painted) / n;
}
BENCHMARK(BM_WindowFrame)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);

// Both sizes in this one run, in blocks of frames taken in turn: "ratio" is the 1280 x 1920 window's
// frame over the 640 x 960 one's (the goal is 1.3 or less).
void BM_WindowFrameRatio(benchmark::State& state) {
    WindowStation& st = WindowStation::get();
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    constexpr int kBlock = 10;
    double small = 0, large = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < kBlock; ++k) st.frame(0);
        auto t1 = Clock::now();
        for (int k = 0; k < kBlock; ++k) st.frame(1);
        auto t2 = Clock::now();
        small += ms(t1 - t0) / kBlock;
        large += ms(t2 - t1) / kBlock;
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["small_ms"] = small / n;
    state.counters["large_ms"] = large / n;
    state.counters["ratio"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_WindowFrameRatio)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The scale of a finished 640 x 960 frame into a 1280 x 1920 window alone, by each kernel this
// machine runs (0: plain C++, 1: SSE2 streamed past the caches; the frames above use the last).
void BM_ScaleIntoWindow(benchmark::State& state) {
    const auto at = static_cast<std::size_t>(state.range(0));
    if (at >= scaleKernels().size()) return state.SkipWithError("this machine runs no such kernel");
    const ScaleKernel kernel = scaleKernels()[at];
    std::vector<std::uint32_t> src(640 * 960, 0xff336699u), dst(1280 * 1920);
    for (auto _ : state) {
        scaleNearest(src.data(), 640, 640, 960, dst.data(), 1280, 1280, 1920, {0, 0, 1280, 1920}, kernel);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_ScaleIntoWindow)->DenseRange(0, 1)->ArgName("kernel")->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
