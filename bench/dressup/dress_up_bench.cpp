// The wardrobe's costly moments on the main loop: building the whole station with every picture
// still to be read from disk, and the picture frame's entry after a final photo, which reads the
// new photo file (640 x 960) into the frame.
//
// Both read the real layouts and pictures from the built asset folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/common/station_bench.h"
#include "engine/render/texture_cache.h"
#include "game/stations/dressup/dress_up.h"
#include "game/stations/photo.h"

namespace {

using velvet::GamePlaySceneDressUp;
namespace fs = std::filesystem;

// Building the station with an empty texture cache: the layouts (the loader's cache emptied
// too), the girl's rig, the picture frame, and every picture the station shows, the 30
// thumbnails and the garments' places among them, sized from their files; with range(0) == 1
// the figure also waits until the cache's workers have decoded every one of them.
void BM_DressUpCreateColdTextures(benchmark::State& state) {
    const bool untilDecoded = state.range(0) == 1;
    vcbench::Stage stage("vc-dressup-bench");
    vcbench::BuiltAssets assets(VC_BENCH_ASSETS_DIR);
    auto resolve = assets.resolver();
    if (resolve("DressUp.csb").empty()) state.SkipWithError("no built assets at " VC_BENCH_ASSETS_DIR);
    vcbench::timeColdCreation(
        state, stage, resolve, [] { return GamePlaySceneDressUp::createScene(); }, untilDecoded);
}
BENCHMARK(BM_DressUpCreateColdTextures)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("untilDecoded")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The final photo's completion on the main loop: the frame's "snap" started, the gate's timer,
// and the photo just written handed to the frame's picture (its size read from the header, its
// pixels decoded on the texture cache's workers; "decode_ms_off_the_loop" is how long that takes).
// Each round the photo file is written anew (untimed), as each final photo replaces the last.
void BM_DressUpFrameEntryAfterFinalPhoto(benchmark::State& state) {
    vcbench::Stage stage("vc-dressup-bench");
    vcbench::BuiltAssets assets(VC_BENCH_ASSETS_DIR);
    auto resolve = assets.resolver();
    std::string sample = resolve("dressup/dressup_bg.png");  // a full-screen picture, as a photo is
    if (sample.empty()) state.SkipWithError("no built assets at " VC_BENCH_ASSETS_DIR);
    cove::TextureCache textures(resolve);
    stage.runtime().services().textures = &textures;
    cove::setLayoutResolver(resolve);
    stage.runtime().runFirstScene(GamePlaySceneDressUp::createScene());
    auto* station = dynamic_cast<GamePlaySceneDressUp*>(stage.runtime().runningScene()->children().front().get());
    stage.frames(2);
    const std::string photo = stage.dir() + velvet::kPhotoFile;
    double decode = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::copy_file(sample, photo, fs::copy_options::overwrite_existing, ec);
        fs::last_write_time(photo, fs::file_time_type::clock::now(), ec);
        textures.clear();
        state.ResumeTiming();
        station->onScreenShot1(true, photo);
        state.PauseTiming();
        // The decode runs on the cache's workers; a frame drawn before it ends would wait for it.
        auto start = std::chrono::steady_clock::now();
        textures.settle();
        decode += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        stage.frames(1);
        state.ResumeTiming();
    }
    state.counters["decode_ms_off_the_loop"] = benchmark::Counter(decode, benchmark::Counter::kAvgIterations);
    stage.runtime().services().textures = nullptr;
}
BENCHMARK(BM_DressUpFrameEntryAfterFinalPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
