#pragma once
// Everything a run of the game is served by, in one object: the files, the settings store, the
// sound, the address opener, the pictures and the drawing, the host activity, the frame loop,
// the trace, the network clients and the screen capture, with the process-wide hooks that lead
// to them. The members are made in the order they are declared and go in the reverse order, so
// the order of teardown is read off the class.

#include <memory>
#include <optional>
#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/capture/screen_capture.h"
#include "engine/net/http_client.h"
#include "engine/platform/file_locator.h"
#include "engine/platform/url_opener.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "engine/runtime/frame_times_file.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"
#include "game/app/grown_up_check.h"
#include "game/app/host_desktop.h"
#include "game/app/shell_hooks.h"
#include "game/launch/cli.h"
#include "game/launch/trace.h"

namespace cove {
class DesktopWindow;
}

namespace velvet {

class Promotion;
class Root;

/// Where a run reads and writes, worked out from the command line before anything is made.
struct RunPlaces {
    /// The data folder (settings, photos, downloads, the run's log), ending with '/'.
    std::string dataDir;
    /// The asset tree.
    std::string assets;
};

class GameServices {
public:
    /// Makes every service of a run that draws into `window` (null: headless, offscreen). Null,
    /// said on stderr, when one of them cannot be made (no way to draw, a trace or frame-times
    /// file that cannot be written).
    static std::unique_ptr<GameServices> make(const CommandLine& cl, const RunPlaces& places,
                                              cove::DesktopWindow* window);
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    cove::Runtime& runtime() { return *runtime_; }
    cove::ScreenCapture& capture() { return *capture_; }
    cove::SettingsStore& settings() { return *store_; }
    /// The trace being written, or null when the run writes none.
    TraceWriter* trace() { return trace_.get(); }
    /// The promotion client of the process (`Promotion::s_instance`), made on first use; it goes
    /// before the frame loop it delivers to.
    Promotion& promotion();
    /// The host activity's door (`Root::RootObject`), made on first use and kept for the process.
    Root& root();

    /// Writes the trace's last line for `status`; false (said on stderr) when any line was lost.
    /// True when there is no trace.
    bool finishTrace(int status);

private:
    GameServices() = default;
    bool build(const CommandLine& cl, const RunPlaces& places, cove::DesktopWindow* window);

    class TracedExit;
    /// Lets go of what delivers to the frame loop over the network, before the loop goes.
    struct NetworkTeardown {
        ~NetworkTeardown();
    };
    /// Takes the trace's observers off the host, before the trace goes.
    struct HostObserverReset {
        DesktopHost& host;
        GrownUpGate& grownUp;
        ~HostObserverReset() {
            host.setObserver({});
            grownUp.setObserver({});
        }
    };

    // Made in this order; they go in the reverse one.
    cove::FileLocator files_;
    std::optional<ShellHooks> fileHooks_;  // layout and particle files, found through files_
    std::optional<cove::SettingsStore> store_;
    std::unique_ptr<cove::AudioEngine> audio_;
    std::unique_ptr<cove::UrlOpener> urls_;
    // Every address waits for a grown-up's held press first; the gate outlives the frame loop's
    // scenes (a check still showing when they go is cancelled and tells it).
    std::optional<GrownUpGate> grownUp_;
    std::optional<cove::TextureCache> textures_;
    std::unique_ptr<cove::Renderer> renderer_;
    DesktopHost host_;
    // The host, the link opener and the road stay in until the frame loop's scenes have been left.
    std::optional<ShellHooks> hostHooks_;
    std::optional<cove::Runtime> runtime_;
    // The trace hooks into the frame loop: it goes first and unhooks from one still there.
    std::unique_ptr<TraceWriter> trace_;
    std::unique_ptr<TracedExit> exit_;
    std::optional<ShellHooks> traceHooks_;  // the animation observer, reporting to the trace
    std::optional<HostObserverReset> hostObserverReset_;
    // The promotion client and the shared HTTP client deliver to the frame loop: they go before it.
    std::optional<NetworkTeardown> network_;
    // Document views' pages come over a client of their own, within tighter limits than feeds.
    std::optional<cove::HttpClient> pageClient_;
    std::optional<ShellHooks> pageHooks_;
    std::unique_ptr<cove::FrameTimesFile> frameTimes_;
    std::optional<cove::ScreenCapture> capture_;
};

}  // namespace velvet
