// What a settings read costs on the game's hot path, and what durability costs a write.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/store/settings_store.h"

namespace {

// One store file in a scratch folder for the whole run, removed at exit.
struct Scratch {
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cove-store-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir = pattern;
        store = std::make_unique<cove::SettingsStore>(dir + "/settings.db");
        for (int i = 0; i < 200; ++i) store->setBool("flag." + std::to_string(i), i % 2 == 0);
    }
    ~Scratch() {
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    std::unique_ptr<cove::SettingsStore> store;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void BM_GetBoolStored(benchmark::State& state) {
    cove::SettingsStore& store = *scratch().store;
    const std::string key = "flag.42";
    for (auto _ : state) benchmark::DoNotOptimize(store.getBool(key, false));
}
BENCHMARK(BM_GetBoolStored);

void BM_GetBoolNeverWritten(benchmark::State& state) {
    cove::SettingsStore& store = *scratch().store;
    const std::string key = "tutorial.never.seen";
    for (auto _ : state) benchmark::DoNotOptimize(store.getBool(key, true));
}
BENCHMARK(BM_GetBoolNeverWritten);

// Each set is a synced commit, so this is mostly the disk's flush time.
void BM_SetIntDurable(benchmark::State& state) {
    cove::SettingsStore& store = *scratch().store;
    int i = 0;
    for (auto _ : state) store.setInt("coins", ++i);
}
BENCHMARK(BM_SetIntDurable)->Iterations(200);

// What the game's main thread pays for a set written behind: the writer thread makes the synced
// commit. The flush after the timed loop waits for the 200 commits.
void BM_SetIntBehind(benchmark::State& state) {
    static cove::SettingsStore store(scratch().dir + "/behind.db", cove::SettingsStore::Writes::Behind);
    int i = 0;
    for (auto _ : state) store.setInt("coins", ++i);
    store.flush();
}
BENCHMARK(BM_SetIntBehind)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
