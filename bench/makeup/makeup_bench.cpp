// The makeup table's hot paths: one finger move while a tool rubs a shade in (up to 30 times a
// second for minutes), one category press (30 thumbnails shown or hidden and the grid's slide
// started), and building the whole station with every picture still to be read from disk.
//
// The first two run the made-up station the tests use (served from memory) over a sound device
// that does nothing; the last one reads the real layouts and pictures from the built asset
// folder. Every operator new of the process is counted: "allocs_per_move" is the count over
// the timed moves divided by the moves.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bench/common/counted_new.h"
#include "bench/common/station_bench.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/particles/emitter.h"
#include "engine/platform/file_locator.h"
#include "engine/render/texture_cache.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"
#include "game/stations/makeup/makeup.h"
#include "tests/game/stations/makeup/makeup_layouts.h"

namespace {

using velvet::GamePlayScenceMakeUp;

/// The made-up station, entered and waited on until its tray answers.
class Station : public vcbench::Stage {
public:
    Station() : vcbench::Stage("vc-makeup-bench") {
        layouts_ = makeuptest::stationLayouts();
        vcbench::serveFromMemory(layouts_);
        runtime().runFirstScene(GamePlayScenceMakeUp::createScene());
        station = dynamic_cast<GamePlayScenceMakeUp*>(runtime().runningScene()->children().front().get());
        frames(170);  // past the 5.33 s before the tray answers
    }
    ~Station() { vcbench::stopServing(); }

    GamePlayScenceMakeUp* station = nullptr;

private:
    makeuptest::StationImages images_;
    std::map<std::string, std::string> layouts_;
};

cove::Touch touchAt(cove::Vec2 p) {
    cove::Touch t;
    t.location = t.previous = t.start = p;
    return t;
}

// The brush over the cheek at the game's pace: the rubbing sound on every 40th counted move.
// The blush is picked again (untimed, its allocations not counted) whenever it nears its
// finishing contact, so the step never finishes.
void BM_MakeUpRubMove(benchmark::State& state) {
    Station s;
    GamePlayScenceMakeUp* m = s.station;
    const auto& brush = m->steps()[GamePlayScenceMakeUp::kBrush];
    const int lastMove = brush.row->count.contacts - 10;
    // Opens the blushes, picks one (the brush starts over) and takes the brush.
    auto pickAndTake = [&] {
        cove::Touch press = touchAt(makeuptest::kButtons[2]);
        m->onTouchBegan(press);
        s.frames(17);
        cove::Touch pick = touchAt(makeuptest::thumb(0));
        m->onTouchBegan(pick);
        s.frames(25);
        cove::Touch grip = touchAt({208.14f, 340});
        return m->onTouchBegan(grip) && brush.dragging;
    };
    if (!pickAndTake()) state.SkipWithError("the brush was not taken");
    cove::Vec2 at = makeuptest::kBlushTarget;
    cove::Touch a = touchAt({at.x - 2, at.y}), b = touchAt({at.x + 2, at.y});
    bool flip = false;
    std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        m->onTouchMoved((flip = !flip) ? a : b);
        if (brush.contacts >= lastMove) {
            std::uint64_t paused = g_allocations.load();
            state.PauseTiming();
            cove::Touch up = touchAt(at);
            m->onTouchEnded(up);
            s.frames(20);
            if (!pickAndTake()) state.SkipWithError("the brush was not taken again");
            state.ResumeTiming();
            before += g_allocations.load() - paused;
        }
    }
    state.counters["allocs_per_move"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    if (!brush.dragging) state.SkipWithError("the blush finished");
}
BENCHMARK(BM_MakeUpRubMove);

// One category press: every thumbnail hidden, the category's six shown, the grid's eased slide
// and the lock's timer started, the tools parked. A few frames run between presses (untimed),
// so the actions the presses start do not pile up.
void BM_MakeUpCategoryPress(benchmark::State& state) {
    Station s;
    GamePlayScenceMakeUp* m = s.station;
    int i = 0;
    for (auto _ : state) {
        if (!m->tray.pressCategory(makeuptest::kButtons[i % 5])) state.SkipWithError("no category opened");
        if (++i % 64 == 0) {
            state.PauseTiming();
            s.frames(16);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_MakeUpCategoryPress);

// Building the station from the real asset folder with an empty texture cache: the layouts
// (the loader's cache emptied too), the girl's rig, and every picture the station shows, the 30
// thumbnails among them, sized from their files. The cache decodes pictures on its workers;
// with range(0) == 1 the figure also waits until every one of them is decoded.
void BM_MakeUpCreateColdTextures(benchmark::State& state) {
    const bool untilDecoded = state.range(0) == 1;
    vcbench::Stage stage("vc-makeup-bench");
    vcbench::BuiltAssets assets(VC_BENCH_ASSETS_DIR);
    auto resolve = assets.resolver();
    if (resolve("MakeUp.csb").empty()) state.SkipWithError("no built assets at " VC_BENCH_ASSETS_DIR);
    vcbench::timeColdCreation(
        state, stage, resolve, [] { return GamePlayScenceMakeUp::createScene(); }, untilDecoded);
}
BENCHMARK(BM_MakeUpCreateColdTextures)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("untilDecoded")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
