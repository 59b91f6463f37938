// The face spa as the player sees it, from the built assets: one frame of the station with the
// girl's rig drawn headless, and the station made with cold textures (what the switch into it
// costs the frame that makes it).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/silent_audio.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/platform/file_locator.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"
#include "game/app/game_application.h"
#include "game/stations/facespa/face_spa.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string scratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vc-facespa-draw-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::filesystem::temp_directory_path().string();
}

// The services a headless game run has, over the built asset tree.
class Game {
public:
    Game() : dir_(scratchDir()), settings_(dir_ + "/settings.db") {
        files_.addRoot(VC_BENCH_ASSET_DIR);
        for (const char* path : velvet::kSearchPaths) files_.addSearchPath(path);
        auto resolve = [this](const std::string& name) { return files_.fullPath(name); };
        cove::setLayoutResolver(resolve);
        cove::setParticleFileReader([this](const std::string& name) -> std::optional<std::string> {
            if (files_.fullPath(name).empty()) return std::nullopt;
            return files_.readText(name);
        });
        if (!getenv("VC_BENCH_LOG")) cove::setLogSink([](cove::LogLevel, const std::string&, const std::string&) {});
        audio_ = std::make_unique<cove::SilentAudio>(resolve);
        textures_ = std::make_unique<cove::TextureCache>(resolve);
        auto& s = rt_.services();
        s.settings = &settings_;
        s.audio = audio_.get();
        s.files = &files_;
        s.textures = textures_.get();
        s.writableDir = dir_ + "/";
    }
    ~Game() {
        rt_.endLoop();
        cove::setLogSink({});
        cove::setParticleFileReader({});
        cove::setLayoutResolver({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    cove::Runtime& runtime() { return rt_; }
    cove::TextureCache& textures() { return *textures_; }
    /// Empties the texture cache and forgets the parsed layouts: the next station starts cold.
    void coldStart() {
        textures_ = std::make_unique<cove::TextureCache>([this](const std::string& n) { return files_.fullPath(n); });
        rt_.services().textures = textures_.get();
        cove::clearLayoutCache();
    }

private:
    std::string dir_;
    cove::SettingsStore settings_;
    cove::FileLocator files_;
    std::unique_ptr<cove::SilentAudio> audio_;
    std::unique_ptr<cove::TextureCache> textures_;
    cove::Runtime rt_;
};

// One frame of the station, its first step open and the girl on her rig, drawn by `backend`.
void drawStation(benchmark::State& state, cove::DrawBackend backend, int threads = 4) {
    Game game;
    auto renderer = cove::Renderer::createOffscreen(game.textures(), {640, 960}, backend);
    renderer->limitThreads(threads);
    game.runtime().runFirstScene(velvet::GamePlaySceneFaceSpa::createScene());
    for (int i = 0; i < 70; ++i) game.runtime().frame(1.0f / 30);
    cove::Scene* scene = game.runtime().runningScene();
    renderer->drawFrame(scene, 0);  // every texture made
    for (auto _ : state) renderer->drawFrame(scene, 0);
    state.counters["textures"] = static_cast<double>(game.textures().size());
}

void BM_FaceSpaFrame(benchmark::State& state) { drawStation(state, cove::DrawBackend::Software); }
BENCHMARK(BM_FaceSpaFrame)->Unit(benchmark::kMillisecond);

// On one thread: the goal is 3 ms or less.
void BM_FaceSpaFrameOneThread(benchmark::State& state) { drawStation(state, cove::DrawBackend::Software, 1); }
BENCHMARK(BM_FaceSpaFrameOneThread)->Unit(benchmark::kMillisecond);

// The same frame through SDL's software renderer: the old way, for the ratio.
void BM_FaceSpaFrameSdl(benchmark::State& state) { drawStation(state, cove::DrawBackend::Sdl); }
BENCHMARK(BM_FaceSpaFrameSdl)->Unit(benchmark::kMillisecond);

// The same frame drawn by the compositor and by SDL's software renderer in this one run, in blocks
// of frames taken in turn (each side with its own pictures in the caches): "one_thread_ratio" is
// ours on one thread over SDL's (the goal is 0.08 or less), "ratio" ours in bands over SDL's.
void BM_FaceSpaFrameRatio(benchmark::State& state) {
    Game game;
    auto ours = cove::Renderer::createOffscreen(game.textures(), {640, 960}, cove::DrawBackend::Software);
    auto sdl = cove::Renderer::createOffscreen(game.textures(), {640, 960}, cove::DrawBackend::Sdl);
    game.runtime().runFirstScene(velvet::GamePlaySceneFaceSpa::createScene());
    for (int i = 0; i < 70; ++i) game.runtime().frame(1.0f / 30);
    cove::Scene* scene = game.runtime().runningScene();
    ours->drawFrame(scene, 0);
    sdl->drawFrame(scene, 0);
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    constexpr int kBlock = 10;
    double banded = 0, alone = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i) ours->drawFrame(scene, 0);
        auto t1 = Clock::now();
        ours->limitThreads(1);
        for (int i = 0; i < kBlock; ++i) ours->drawFrame(scene, 0);
        ours->limitThreads(4);
        auto t2 = Clock::now();
        for (int i = 0; i < kBlock; ++i) sdl->drawFrame(scene, 0);
        auto t3 = Clock::now();
        banded += ms(t1 - t0) / kBlock;
        alone += ms(t2 - t1) / kBlock;
        theirs += ms(t3 - t2) / kBlock;
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["ours_ms"] = banded / n;
    state.counters["one_thread_ms"] = alone / n;
    state.counters["sdl_ms"] = theirs / n;
    state.counters["ratio"] = theirs > 0 ? banded / theirs : 0;
    state.counters["one_thread_ratio"] = theirs > 0 ? alone / theirs : 0;
}
BENCHMARK(BM_FaceSpaFrameRatio)->Unit(benchmark::kMillisecond);

// Making the station with nothing decoded yet, and drawing its first frame: the frame of the
// switch. "longest_ms" is the worst of the runs (the goal is 40 ms or less).
void BM_FaceSpaColdCreate(benchmark::State& state) {
    Game game;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.coldStart();
        auto renderer = cove::Renderer::createOffscreen(game.textures());
        state.ResumeTiming();
        auto t0 = Clock::now();
        cove::Ptr<cove::Scene> scene(velvet::GamePlaySceneFaceSpa::createScene());
        renderer->drawFrame(scene.get(), 0);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        state.PauseTiming();
        scene.reset();
        cove::FramePool::current().drain();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_FaceSpaColdCreate)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
