// The hair salon's costs that a player could feel, on the built assets (real layouts, real
// pictures, a real offscreen renderer and screen capture), over a sound device that does
// nothing:
// - one finger move while combing (the hot path, up to 30 a second): time and allocations;
// - the main-loop time of a photo request, with the texture-cache step and the next frame
//   drawn and read back, against a normal drawn frame (the PNG is written on the capture's
//   worker, outside the main loop);
// - creating the station with every texture cold, which has to fit in the first half of the
//   0.5 s fade into it.
//
// Every operator new of the process is counted; "allocs_per_move" is the count over the timed
// moves divided by the moves.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/counted_new.h"
#include "bench/common/station_bench.h"
#include "engine/audio/audio_engine.h"
#include "engine/capture/screen_capture.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/platform/file_locator.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"
#include "game/app/game_application.h"
#include "game/stations/hairsalon/hair_salon.h"

namespace {

using velvet::GamePlaySceneHairStyle;
using Clock = std::chrono::steady_clock;
constexpr float kStep = 1.0f / 30;

using vcbench::QuietAudio;

/// The game's services on the built assets, in a runtime of their own.
class Game {
public:
    Game()
        : dir_(vcbench::scratchDir("vc-hairsalon-bench")),
          settings_(dir_ + "settings.db"),
          textures_([this](const std::string& n) { return files_.fullPath(n); }) {
        files_.addRoot(VC_ASSETS_DIR);
        for (const char* path : velvet::kSearchPaths) files_.addSearchPath(path);
        cove::setLayoutResolver([this](const std::string& n) { return files_.fullPath(n); });
        cove::setParticleFileReader([this](const std::string& n) -> std::optional<std::string> {
            if (files_.fullPath(n).empty()) return std::nullopt;
            return files_.readText(n);
        });
        cove::setLogSink([](cove::LogLevel, const std::string&, const std::string&) {});
        renderer_ = cove::Renderer::createOffscreen(textures_);
        capture_ = std::make_unique<cove::ScreenCapture>(rt_, *renderer_, dir_);
        auto& s = rt_.services();
        s.settings = &settings_;
        s.audio = &audio_;
        s.files = &files_;
        s.textures = &textures_;
        s.capture = capture_.get();
        s.writableDir = dir_;
        rt_.setDrawer(renderer_.get());
        // Kept photos stay in the scratch folder.
        setenv("XDG_PICTURES_DIR", (dir_ + "Pictures").c_str(), 1);
    }
    ~Game() {
        capture_.reset();
        cove::setLogSink({});
        cove::setParticleFileReader({});
        cove::setLayoutResolver({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    cove::Runtime& runtime() { return rt_; }
    cove::TextureCache& textures() { return textures_; }
    /// Runs a new hair salon and gives it `seconds` of game time.
    GamePlaySceneHairStyle* enter(float seconds) {
        rt_.runFirstScene(GamePlaySceneHairStyle::createScene());
        auto* salon = dynamic_cast<GamePlaySceneHairStyle*>(rt_.runningScene()->children().front().get());
        for (float t = 0; t < seconds; t += kStep) rt_.frame(kStep);
        return salon;
    }
    /// One frame that is drawn.
    void drawnFrame() {
        rt_.requestDraw();
        rt_.frame(kStep);
    }

private:
    std::string dir_;
    cove::FileLocator files_;
    cove::SettingsStore settings_;
    QuietAudio audio_;
    cove::TextureCache textures_;
    std::unique_ptr<cove::Renderer> renderer_;
    std::unique_ptr<cove::ScreenCapture> capture_;
    cove::Runtime rt_;
};

cove::Touch touchAt(cove::Vec2 p) {
    cove::Touch t;
    t.location = p;
    t.previous = p;
    t.start = p;
    return t;
}

cove::Vec2 centreOf(const cove::Node* n) {
    cove::Rect r = n->boundingBox();
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// The comb at the game's pace, its sound at its row's pace (every 20th contact today). The hair
// and the comb's count are put back before its finishing contact, so the step never ends.
void BM_HairSalonCombMove(benchmark::State& state) {
    Game game;
    GamePlaySceneHairStyle* salon = game.enter(6);
    salon->steps().setStageOn(GamePlaySceneHairStyle::kScissors, false);
    salon->steps().setStageOn(GamePlaySceneHairStyle::kComb, true);
    cove::Touch down = touchAt(centreOf(salon->toolButtons[3]));
    salon->onTouchBegan(down);
    auto& comb = salon->steps()[GamePlaySceneHairStyle::kComb];
    cove::Vec2 hair = centreOf(comb.target);
    cove::Touch a = touchAt({hair.x - 20, hair.y}), b = touchAt({hair.x + 20, hair.y + 10});
    bool flip = false;
    std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        salon->onTouchMoved((flip = !flip) ? a : b);
        if (comb.contacts >= comb.row->count.contacts - 1) {
            comb.contacts = 0;
            salon->hairsLayer->setOpacity(0);
            salon->hairRoughLayer->setOpacity(255);
            salon->hairCombLayer->setOpacity(255);
        }
    }
    state.counters["allocs_per_move"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    if (!comb.dragging) state.SkipWithError("the comb was not held");
}
BENCHMARK(BM_HairSalonCombMove);

// A drawn frame, then a frame in which the photo is asked for (touch on the camera, the
// texture-cache step) and drawn and read back. Only the main loop's share is timed; the
// file is written on the capture's worker while the timer stands still.
void BM_HairSalonPhotoRequest(benchmark::State& state) {
    Game game;
    GamePlaySceneHairStyle* salon = game.enter(6);
    cove::Touch camera = touchAt(centreOf(salon->setup().captureButton()));
    std::vector<double> normal, photo, extra, request;
    for (auto _ : state) {
        auto t0 = Clock::now();
        game.drawnFrame();
        auto t1 = Clock::now();
        salon->onTouchBegan(camera);
        auto asked = Clock::now();
        game.runtime().frame(kStep);
        auto t2 = Clock::now();
        normal.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        photo.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        extra.push_back(photo.back() - normal.back());
        request.push_back(std::chrono::duration<double, std::milli>(asked - t1).count());

        state.PauseTiming();
        cove::Touch up = camera;
        salon->onTouchEnded(up);
        while (!game.runtime().services().settings->getBool("touchState", true)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            game.runtime().frame(kStep);
        }
        state.ResumeTiming();
    }
    // Medians: a drawn frame takes tens of milliseconds, so one busy moment on the machine
    // outweighs the difference being measured.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["frame_ms"] = median(normal);
    state.counters["photo_frame_ms"] = median(photo);
    state.counters["photo_extra_ms"] = median(extra);
    // The touch alone: the gate's durable settings write, hiding, the texture-cache step.
    state.counters["request_ms"] = median(request);
}
BENCHMARK(BM_HairSalonPhotoRequest)->Unit(benchmark::kMillisecond)->Iterations(60);

// The station made from nothing cached: layouts read and parsed, every picture it needs decoded,
// the scene switched to and drawn once. "warm_frame_ms" is the next drawn frame, for comparison;
// "longest_ms" the slowest creation with its first frame.
void BM_HairSalonCreateCold(benchmark::State& state) {
    Game game;
    std::vector<double> warm;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.runtime().runFirstScene(cove::Scene::create());
        game.runtime().frame(kStep);
        game.textures().settle();  // the last round's hidden pictures are done with
        game.textures().clear();
        cove::clearLayoutCache();
        state.ResumeTiming();
        auto t0 = Clock::now();
        game.runtime().runFirstScene(GamePlaySceneHairStyle::createScene());
        game.drawnFrame();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        state.PauseTiming();
        auto t1 = Clock::now();
        game.drawnFrame();
        warm.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
        state.ResumeTiming();
    }
    std::sort(warm.begin(), warm.end());
    state.counters["warm_frame_ms"] = warm.empty() ? 0.0 : warm[warm.size() / 2];
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_HairSalonCreateCold)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
