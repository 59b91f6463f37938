#include "game/launch/frame_host.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/desktop/desktop_window.h"
#include "engine/script/script_player.h"
#include "game/launch/game_services.h"

namespace velvet {

namespace {

constexpr float kStep = 1.0f / 30;
constexpr double kHeadlessDefaultSeconds = 30;

// Headless, the game clock does not pass while work the game waits on is under way (its photo
// being written): the completions are run until it is over. False (said on stderr) when it does
// not end within `seconds` of real time.
bool waitOutClockHolds(cove::Runtime& runtime, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    cove::ClockHolds& holds = runtime.clockHolds();
    while (holds.held()) {
        runtime.mainQueue().runPending();
        if (!holds.held()) break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) {
            std::fprintf(stderr, "velvetcove: %s did not end within %g s\n", holds.oldest().c_str(), seconds);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::unique_ptr<cove::ScriptPlayer> makePlayer(GameServices& services, std::optional<cove::Script> script) {
    if (!script) return nullptr;
    auto player = std::make_unique<cove::ScriptPlayer>(services.runtime(), std::move(*script), kStep);
    player->setCapture([&capture = services.capture()](const std::string& file, cove::ScriptPlayer::CaptureDone done) {
        // A script's screenshots are looked at once: encode them fast.
        capture.capture(file, std::move(done), cove::PngEffort::Fast);
    });
    return player;
}

// 1 (said on stderr) when the script stopped on a failure.
int scriptStatus(const cove::ScriptPlayer* player) {
    if (!player || !player->failed()) return 0;
    std::fprintf(stderr, "velvetcove: %s\n", player->error().c_str());
    return 1;
}

// Real time in a window, the script (if any) stepping the game in place of the plain frame.
class WindowHost final : public FrameHost {
public:
    WindowHost(cove::DesktopWindow& window, std::optional<double> maxSeconds,
               std::unique_ptr<cove::ScriptPlayer> player)
        : window_(window), maxSeconds_(maxSeconds), player_(std::move(player)) {}

    int loop(cove::Runtime& runtime, cove::Application& app) override {
        runtime.setAlwaysDraw(true);
        // In real time a switch goes on while the next scene's pictures decode behind the fade.
        runtime.setDecodeDuringFade(true);
        std::function<void()> stepScript;
        if (player_)
            stepScript = [&] {
                if (!player_->step()) runtime.endLoop();
            };
        window_.run(
            runtime, app,
            [&] {
                if (maxSeconds_ && runtime.time() >= *maxSeconds_) runtime.endLoop();
            },
            stepScript);
        return scriptStatus(player_.get());
    }

private:
    cove::DesktopWindow& window_;
    std::optional<double> maxSeconds_;
    std::unique_ptr<cove::ScriptPlayer> player_;
};

// Headless, one script frame after another until the script ends (or the time limit, or the game).
class ScriptHost final : public FrameHost {
public:
    ScriptHost(std::optional<double> maxSeconds, std::unique_ptr<cove::ScriptPlayer> player)
        : maxSeconds_(maxSeconds), player_(std::move(player)) {}

    int loop(cove::Runtime& runtime, cove::Application&) override {
        while (player_->step()) {
            if (maxSeconds_ && runtime.time() >= *maxSeconds_) break;
            if (runtime.hasEnded()) break;
        }
        return scriptStatus(player_.get());
    }

private:
    std::optional<double> maxSeconds_;
    std::unique_ptr<cove::ScriptPlayer> player_;
};

// Headless without a script: the game clock alone, for a time limit (30 s unless given).
class HeadlessHost final : public FrameHost {
public:
    explicit HeadlessHost(double limit) : limit_(limit) {}

    int loop(cove::Runtime& runtime, cove::Application&) override {
        while (!runtime.hasEnded() && runtime.time() < limit_) {
            if (!waitOutClockHolds(runtime, cove::ScriptPlayer::kShotWait)) return 1;
            runtime.frame(kStep);
        }
        return 0;
    }

private:
    double limit_;
};

}  // namespace

std::unique_ptr<FrameHost> makeFrameHost(const CommandLine& cl, cove::DesktopWindow* window, GameServices& services,
                                         std::optional<cove::Script> script) {
    std::unique_ptr<cove::ScriptPlayer> player = makePlayer(services, std::move(script));
    if (window) return std::make_unique<WindowHost>(*window, cl.maxSeconds, std::move(player));
    if (player) return std::make_unique<ScriptHost>(cl.maxSeconds, std::move(player));
    return std::make_unique<HeadlessHost>(cl.maxSeconds ? *cl.maxSeconds : kHeadlessDefaultSeconds);
}

}  // namespace velvet
