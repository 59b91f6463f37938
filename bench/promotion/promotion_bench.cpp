// What a promotion feed's answer costs the main loop: the completion handler parses the feed,
// writes its settings (each one a durable commit) and queues the picture downloads. The
// pictures point at a closed local port, so the worker's failures come back quickly; they are
// drained between the timed calls.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/net/http_client.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"
#include "game/promotion/promotion.h"

namespace {

// A feed answer as the HTTP client hands it over.
cove::HttpResponse answer(std::string body) {
    cove::HttpResponse r;
    r.succeeded = true;
    r.status = 200;
    r.body = std::move(body);
    r.tag = "Get Response";
    return r;
}

const std::string kNowhere = "http://127.0.0.1:9/";

struct Scratch {
    Scratch() {
        cove::setLogThreshold(cove::LogLevel::Error);
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-promo-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir = pattern + "/";
        store = std::make_unique<cove::SettingsStore>(dir + "settings.db");
        runtime = std::make_unique<cove::Runtime>();
        runtime->services().settings = store.get();
        runtime->services().writableDir = dir;
        client = std::make_unique<velvet::Promotion>();
    }
    ~Scratch() {
        client.reset();
        runtime.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    std::unique_ptr<cove::SettingsStore> store;
    std::unique_ptr<cove::Runtime> runtime;
    std::unique_ptr<velvet::Promotion> client;
};

void BM_BannerCompletion(benchmark::State& state) {
    Scratch s;
    const cove::HttpResponse feed =
        answer("<banner><portrait size=\"big\">" + kNowhere + "p.jpg</portrait><landscape>" + kNowhere +
               "l.jpg</landscape><link>https://example.com/app</link>"
               "<showAd>1</showAd></banner>");
    for (auto _ : state) {
        s.client->onHttpRequestCompletedBigBanner(nullptr, feed);
        state.PauseTiming();
        s.runtime->mainQueue().runPending();
        state.ResumeTiming();
    }
    state.counters["settings_writes"] = 5;
}
BENCHMARK(BM_BannerCompletion)->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_MoreAppsCompletion(benchmark::State& state) {
    Scratch s;
    std::string body;
    for (int n = 0; n < 11; ++n)
        body += "<name>App " + std::to_string(n) + "</name><link>market://details?id=app" + std::to_string(n) +
                "</link><image>" + kNowhere + "i" + std::to_string(n) + ".jpg</image>";
    const cove::HttpResponse feed = answer(body);
    for (auto _ : state) {
        s.client->onHttpRequestCompletedMoreApps(nullptr, feed);
        state.PauseTiming();
        s.runtime->mainQueue().runPending();
        state.ResumeTiming();
    }
    state.counters["settings_writes"] = 35;
}
BENCHMARK(BM_MoreAppsCompletion)->Iterations(30)->Unit(benchmark::kMicrosecond);

// What opening a scene's exit dialog costs when the stored exit feed is a full 1 MiB answer made
// of one kind of padding: the dialog reads the feed on the main loop when it is made.
void BM_ExitFeedRead(benchmark::State& state) {
    static const char* const kPads[] = {",", "<ids>", "</ids>", "</img>"};
    const std::string pad = kPads[state.range(0)];
    std::string feed = "<ids>A,B,C,D</ids><img>http://127.0.0.1:9/s.png</img>";
    if (pad == "</img>") feed = "<ids>A,B,C,D</ids><img>";
    while (feed.size() + pad.size() <= velvet::kMaxFeedBytes) feed += pad;
    std::size_t examined = 0;
    for (auto _ : state) {
        velvet::ExitFeed parsed = velvet::readExitFeed(feed, &examined);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetLabel("padded with \"" + pad + "\"");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feed.size()));
    state.counters["examined_per_byte"] =
        static_cast<double>(examined) / static_cast<double>(state.iterations() * feed.size());
}
BENCHMARK(BM_ExitFeedRead)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
