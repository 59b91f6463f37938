/*
 * Measures HTTP transfer throughput against a local server, for batches of in-memory GETs and for
 * single downloads to disk. Both benchmarks issue their work, then turn the main queue in
 * pumpUntil until callbacks have raised a counter to the expected value. Payload bytes over
 * wall-clock time give the reported rate.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/main_queue.h"
#include "engine/net/downloader.h"
#include "engine/net/http_client.h"
#include "local_http_server.h"

namespace {

using cove::test::LocalHttpServer;

// Spins the queue without sleeping, so the timing is the transfer and not a poll interval.
template <class Done>
bool pumpUntil(cove::MainQueue& queue, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        // The deadline is tested only between queue runs, so a stalled transfer yields false after
        // about 15 s instead of hanging the benchmark.
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (queue.runPending() == 0) std::this_thread::yield();
    }
    return true;
}

// Requests issued together, then drained through the main queue as a frame loop would.
void BM_HttpGetBatch(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const int batch = static_cast<int>(state.range(1));
    // Declaration order matters: the client is destroyed first, then the queue it refers to, then
    // the server.
    LocalHttpServer server;
    cove::MainQueue queue;
    cove::HttpClient::Config config;
    // One byte above the expected body, so the size limit leaves room for the whole response.
    config.maxBodyBytes = bytes + 1;
    cove::HttpClient client(queue, config);
    const std::string url = server.url("/bytes/" + std::to_string(bytes));
    for (auto _ : state) {
        int done = 0;
        for (int i = 0; i < batch; ++i) client.get(url, "bench", [&done](const cove::HttpResponse&) { ++done; });
        if (!pumpUntil(queue, [&] { return done == batch; })) state.SkipWithError("requests did not finish");
    }
    // Counts payload only: with Args({1024, 8}) each iteration adds 8 * 1024 = 8192 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * batch * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_HttpGetBatch)->Args({1024, 1})->Args({1024, 8})->Args({256 * 1024, 8})->UseRealTime();

// One file at a time, temp file and rename included.
void BM_DownloadFile(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    LocalHttpServer server;
    cove::MainQueue queue;
    cove::Downloader downloader(queue);
    int done = 0;
    // Either outcome raises the counter, so an error callback also ends the wait.
    downloader.setCallbacks([&](const cove::DownloadTask&) { ++done; },
                            [&](const cove::DownloadTask&, int, int, const std::string&) { ++done; });
    const std::string target = (std::filesystem::temp_directory_path() / "cove_net_bench.bin").string();
    const std::string url = server.url("/bytes/" + std::to_string(bytes));
    for (auto _ : state) {
        // The callbacks are set once and share this counter, so it restarts before each task.
        done = 0;
        downloader.createDownloadFileTask(url, target);
        if (!pumpUntil(queue, [&] { return done == 1; })) state.SkipWithError("download did not finish");
    }
    std::filesystem::remove(target);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DownloadFile)->Arg(64 * 1024)->Arg(4 * 1024 * 1024)->UseRealTime();

}  // namespace
