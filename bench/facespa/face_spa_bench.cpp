// What one finger move costs while a tool is rubbed over the girl's face: the station's hot
// path, run up to 30 times a second for minutes. The station is the made-up one the tests use
// (served from memory), over a sound device that does nothing, so the figures are the
// station's and the engine's game-facing calls, not the disk or a mixer.
//
// Every operator new of the process is counted; "allocs_per_move" is the count over the timed
// moves divided by the moves.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/counted_new.h"
#include "bench/common/station_bench.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"
#include "game/stations/facespa/face_spa.h"
#include "tests/game/stations/facespa/face_spa_layouts.h"

namespace {

using velvet::GamePlaySceneFaceSpa;

using vcbench::QuietAudio;

/// A running face spa with its first step open, in a runtime of its own.
class Station {
public:
    Station() : dir_(vcbench::scratchDir("vc-facespa-bench")), settings_(dir_ + "settings.db") {
        auto files = facespatest::stationLayouts();
        layouts_ = files;
        cove::setLayoutResolver(
            [this](const std::string& name) { return layouts_.count(name) ? name : std::string(); });
        cove::setLayoutReader([this](const std::string& path) -> std::optional<std::string> {
            auto it = layouts_.find(path);
            if (it == layouts_.end()) return std::nullopt;
            return it->second;
        });
        cove::setParticleFileReader([](const std::string&) -> std::optional<std::string> {
            return std::string("<plist><dict><key>birthRate</key><real>30</real></dict></plist>");
        });
        // The lines are still formatted and handed over, as a phone's log would take them.
        cove::setLogSink([](cove::LogLevel, const std::string&, const std::string&) {});
        auto& s = rt_.services();
        s.settings = &settings_;
        s.audio = &audio_;
        s.writableDir = dir_;
        rt_.runFirstScene(GamePlaySceneFaceSpa::createScene());
        spa = dynamic_cast<GamePlaySceneFaceSpa*>(rt_.runningScene()->children().front().get());
        for (int i = 0; i < 70; ++i) rt_.frame(1.0f / 30);  // past the 2 s before the first step
    }
    ~Station() {
        cove::setLogSink({});
        cove::setParticleFileReader({});
        cove::setLayoutReader({});
        cove::setLayoutResolver({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    /// Opens one step alone, as the chain would leave it.
    void open(GamePlaySceneFaceSpa::Step stage) {
        spa->steps().setStageOn(GamePlaySceneFaceSpa::kPimple, false);
        spa->steps().setStageOn(stage, true);
    }
    /// Empties the foam before the soap's finishing contact, so the step never ends.
    void keepSoaping() {
        auto& soap = spa->steps()[GamePlaySceneFaceSpa::kSoap];
        if (soap.contacts < soap.row->count.contacts - 1) return;
        soap.contacts = 0;
        spa->girlSoapLayer->setOpacity(0);
    }
    cove::InputRouter& input() { return rt_.input(); }

    GamePlaySceneFaceSpa* spa = nullptr;

private:
    std::string dir_;
    cove::SettingsStore settings_;
    QuietAudio audio_;
    facespatest::StationImages images_;
    std::map<std::string, std::string> layouts_;
    cove::Runtime rt_;
};

cove::Touch touchAt(cove::Vec2 p) {
    cove::Touch t;
    t.location = p;
    t.previous = p;
    t.start = p;
    return t;
}

// Two points on the face, so the tool really moves from one move to the next.
const cove::Vec2 kRubA{300, 590}, kRubB{340, 610};

void report(benchmark::State& state, std::uint64_t allocations) {
    state.counters["allocs_per_move"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// The soap at the game's pace: its sound at its row's pace (every 20th contact today) and its
// nine log markers on every move. Its count is rewound before its finishing contact, so the step
// never ends.
void BM_FaceSpaSoapMove(benchmark::State& state) {
    Station station;
    GamePlaySceneFaceSpa* spa = station.spa;
    station.open(GamePlaySceneFaceSpa::kSoap);
    cove::Touch down = touchAt(facespatest::kSoap);
    spa->onTouchBegan(down);
    cove::Touch a = touchAt(kRubA), b = touchAt(kRubB);
    bool flip = false;
    std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        spa->onTouchMoved((flip = !flip) ? a : b);
        station.keepSoaping();
    }
    report(state, g_allocations.load() - before);
    if (!spa->steps().dragging(GamePlaySceneFaceSpa::kSoap)) state.SkipWithError("the soap step ended");
}
BENCHMARK(BM_FaceSpaSoapMove);

// The pimple remover over one pimple: every contact also jumps the station timeline back to its
// still frame, and the rubbing sound plays at the row's pace (every 20th contact today). The
// pimple is refilled before it goes.
// "sounds/rubbing.mp3" is longer than a string keeps inline, so the audio engine's call record
// and its file lookup take one allocation each per sound: 0.1 a move, none of them the station's.
void BM_FaceSpaPimpleMove(benchmark::State& state) {
    Station station;
    GamePlaySceneFaceSpa* spa = station.spa;
    cove::Touch down = touchAt(facespatest::kPimpleTool);
    spa->onTouchBegan(down);
    cove::Vec2 at = facespatest::kPimples[0];
    cove::Touch a = touchAt(at), b = touchAt({at.x + 4, at.y - 4});
    bool flip = false;
    std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        spa->onTouchMoved((flip = !flip) ? a : b);
        if (spa->pimpleContacts[0] > 100) {
            spa->pimpleContacts[0] = 0;
            spa->pimples[0]->setOpacity(255);
        }
    }
    report(state, g_allocations.load() - before);
    if (!spa->steps().dragging(GamePlaySceneFaceSpa::kPimple) || spa->pimpleRemoved[0])
        state.SkipWithError("the pimple went");
}
BENCHMARK(BM_FaceSpaPimpleMove);

// The soap move as the engine delivers it, through the input router's ordering of every
// registered touch handler (the station's, the exit dialog's and the sound button's). The
// router ranks every node of the scene by drawing order on each event, which is where this
// one's time and allocations go.
void BM_FaceSpaSoapMoveDispatched(benchmark::State& state) {
    Station station;
    GamePlaySceneFaceSpa* spa = station.spa;
    station.open(GamePlaySceneFaceSpa::kSoap);
    station.input().dispatchTouches(cove::TouchPhase::Began, {touchAt(facespatest::kSoap)});
    std::vector<cove::Touch> a{touchAt(kRubA)}, b{touchAt(kRubB)};
    bool flip = false;
    std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        station.input().dispatchTouches(cove::TouchPhase::Moved, (flip = !flip) ? a : b);
        station.keepSoaping();
    }
    report(state, g_allocations.load() - before);
    if (!spa->steps().dragging(GamePlaySceneFaceSpa::kSoap)) state.SkipWithError("the touch did not reach the soap");
}
BENCHMARK(BM_FaceSpaSoapMoveDispatched);

}  // namespace
