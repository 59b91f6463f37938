#pragma once
// What the client and downloader tests share: short limits and a wait for the worker.

#include <chrono>
#include <thread>

#include "engine/core/main_queue.h"
#include "engine/net/net_types.h"

namespace cove::test {

/// Short limits so a failing case still ends quickly; the cap keeps /huge cheap.
template <class Config>
Config quickConfig() {
    using namespace std::chrono_literals;
    Config c;
    c.connectTimeout = 2s;
    c.requestTimeout = 8s;
    c.lowSpeedWindow = 8s;
    c.maxBodyBytes = 64 * 1024;
    return c;
}

/// Waits for the worker to post `count` completions without running anything from the queue.
inline bool waitForPosted(const MainQueue& queue, std::size_t count) {
    using namespace std::chrono_literals;
    for (int i = 0; i < 5000 && queue.size() < count; ++i) std::this_thread::sleep_for(2ms);
    return queue.size() >= count;
}

}  // namespace cove::test
