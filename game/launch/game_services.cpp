/*
 * Builds one run's services in a single pass and joins them by raw pointers and hooks. A failing
 * step says why on stderr and stops the pass, so the caller gets either a complete object or null.
 * Parts are made before whatever borrows them: the renderer takes the textures, the exit handler
 * takes the store and trace, and the screen capture takes the runtime and renderer. The trace is
 * opened midway, but most of its observers are attached near the end, once what they watch exists.
 * A trace can end by two ways, the process exit handler or finishTrace, and both share one helper.
 */
#include "game/launch/game_services.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/audio/silent_audio.h"
#include "engine/desktop/desktop_window.h"
#include "engine/platform/process_exit.h"
#include "engine/render/gpu_probe.h"
#include "game/app/root.h"
#include "game/launch/page_source.h"
#include "game/launch/road.h"
#include "game/promotion/promotion.h"

namespace velvet {

namespace {

// A test's way of slowing every capture's write down (milliseconds), to show a run does not
// depend on the disk's speed.
void slowCapturesForTests(cove::ScreenCapture& capture) {
    // Unset, empty, non-numeric, zero and negative values all leave the capture untouched, since
    // strtol gives 0 for text without digits. "250" makes each write wait 250 ms first.
    const char* text = std::getenv("VC_TEST_CAPTURE_DELAY_MS");
    if (!text || !*text) return;
    const long ms = std::strtol(text, nullptr, 10);
    if (ms <= 0) return;
    capture.setBeforeWrite([ms](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

/// Writes the trace's last line; false (said on stderr) when any line of the trace was lost.
bool endTrace(TraceWriter& trace, int status) {
    trace.quit(status);
    // Asked after the closing line has been handed over, so that a failure on that line can count
    // too.
    std::string why = trace.writeError();
    if (why.empty()) return true;
    std::fprintf(stderr, "velvetcove: cannot write the trace: %s\n", why.c_str());
    return false;
}

}  // namespace

/// Ends the process on the game's behalf, once every setting is on disk (they are written behind,
/// and the store's destructor never runs), writing the trace's last line first.
class GameServices::TracedExit final : public cove::ProcessControl {
public:
    TracedExit(cove::SettingsStore& store, TraceWriter* trace) : store_(store), trace_(trace) {}
    void exit(int status) override {
        store_.flush();
        // A lost trace line turns even a successful status 0 into 1. The pointer is null when the
        // run writes no trace.
        if (trace_ && !endTrace(*trace_, status)) status = 1;
        cove::endProcess(status);
    }

private:
    cove::SettingsStore& store_;
    TraceWriter* trace_;
};

// Runs when network_ is destroyed, which is before runtime_ because it is declared after it. The
// promotion client is dropped before the shared HTTP client.
GameServices::NetworkTeardown::~NetworkTeardown() {
    Promotion::dropInstance();
    cove::HttpClient::destroyShared();
}

std::unique_ptr<GameServices> GameServices::make(const CommandLine& cl, const RunPlaces& places,
                                                 cove::DesktopWindow* window) {
    // The constructor is private, so std::make_unique cannot reach it. When build fails, this
    // pointer destroys the half-made object: members already made go in reverse order, and empty
    // ones do nothing.
    std::unique_ptr<GameServices> services(new GameServices());
    if (!services->build(cl, places, window)) return nullptr;
    return services;
}

// Defined here rather than in the header because destroying exit_ needs the complete TracedExit
// type.
GameServices::~GameServices() = default;

bool GameServices::build(const CommandLine& cl, const RunPlaces& places, cove::DesktopWindow* window) {
    files_.addRoot(places.assets);
    // Copies of this lambda keep `this`, which stays valid because the object lives on the heap
    // and cannot be copied.
    auto resolve = [this](const std::string& name) { return files_.fullPath(name); };
    fileHooks_.emplace(ShellHookSet{
        .layouts = resolve,
        .particles = [this](const std::string& name) -> std::optional<std::string> {
            // A file that is not found gives nullopt, which keeps it distinct from an empty file.
            if (files_.fullPath(name).empty()) return std::nullopt;
            return files_.readText(name);
        },
    });

    // Each set is a synced commit; made on the store's writer thread, it never holds up a frame.
    store_.emplace(places.dataDir + "settings.db", cove::SettingsStore::Writes::Behind);
    audio_ = cove::makeAudioEngine(window != nullptr, resolve);
    if (window)
        urls_ = std::make_unique<cove::DesktopUrlOpener>();
    else
        urls_ = std::make_unique<cove::RecordingUrlOpener>();
    // The check is on only when the build constant allows it and the command line does not turn it
    // off.
    grownUp_.emplace(*urls_, kGrownUpCheck && !cl.noGrownUpCheck);

    textures_.emplace(resolve);
    // Headless there is no GPU: "gpu" then draws through SDL's renderer on its own software
    // surface, which is how the two backends' frames are compared.
    const cove::BackendChoice choice = cove::parseBackendChoice(cl.renderer).value_or(cove::BackendChoice::Auto);
    // A renderer name that does not parse counts as Auto. Offscreen, Auto therefore means the
    // software backend, and only "gpu" selects SDL.
    renderer_ = window ? cove::Renderer::createForWindow(window->sdlWindow(), *textures_, choice)
                       : cove::Renderer::createOffscreen(
                             *textures_, cove::kDesignSize,
                             choice == cove::BackendChoice::Gpu ? cove::DrawBackend::Sdl : cove::DrawBackend::Software);
    if (!renderer_) {
        std::fprintf(stderr, "velvetcove: cannot draw (see the log above)\n");
        return false;
    }

    hostHooks_.emplace(ShellHookSet{
        .host = &host_,
        .openAddress = [this](const std::string& address) { return grownUp_->open(address); },
        .road = &gameRoad(),
    });
    runtime_.emplace();
    if (!cl.traceFile.empty()) {
        trace_ = std::make_unique<TraceWriter>(cl.traceFile);
        if (!trace_->isOpen()) {
            std::fprintf(stderr, "velvetcove: cannot write the trace %s\n", cl.traceFile.c_str());
            return false;
        }
    }
    // Must follow the opening of the trace, because the raw pointer is taken once, here.
    exit_ = std::make_unique<TracedExit>(*store_, trace_.get());
    if (trace_)
        traceHooks_.emplace(ShellHookSet{
            .animations = [trace = trace_.get()](const std::string& file, const std::string& name,
                                                 bool loop) { trace->anim(file, name, loop); },
        });
    // Set up before any observer is installed and even without a trace, since clearing an empty
    // observer changes nothing.
    hostObserverReset_.emplace(HostObserverReset{host_, *grownUp_});
    network_.emplace();

    cove::Services& services = runtime_->services();
    services.settings = &*store_;
    services.audio = audio_.get();
    services.urls = &*grownUp_;
    services.files = &files_;
    services.process = exit_.get();
    services.textures = &*textures_;
    services.writableDir = places.dataDir;
    runtime_->setDrawer(renderer_.get());
    pageClient_.emplace(runtime_->mainQueue(), pageLimits());
    // The page source keeps a reference to pageClient_, so the hooks are declared after the client
    // and go first.
    pageHooks_.emplace(ShellHookSet{.pages = httpPageSource(*pageClient_)});

    if (!cl.frameTimesFile.empty()) {
        std::string why;
        frameTimes_ = cove::FrameTimesFile::open(cl.frameTimesFile, why);
        if (!frameTimes_) {
            std::fprintf(stderr, "velvetcove: %s\n", why.c_str());
            return false;
        }
        frameTimes_->attach(*runtime_);
    }

    capture_.emplace(*runtime_, *renderer_, places.dataDir);
    services.capture = &*capture_;
    slowCapturesForTests(*capture_);
    if (trace_) {
        trace_->attach(*runtime_);
        host_.setObserver([trace = trace_.get()](const std::string& m, const std::string& a) { trace->host(m, a); });
        capture_->setObserver([trace = trace_.get()](const std::string& path, bool ok) { trace->capture(path, ok); });
        grownUp_->setObserver([trace = trace_.get()](GrownUpOutcome outcome, const std::string& address) {
            trace->grownup(grownUpOutcomeName(outcome), address);
        });
    }

    PromotionFeeds& feeds = promotionFeeds();
    // An empty option keeps the address already there, so giving only a banner feed changes that
    // one alone.
    if (!cl.bannerFeed.empty()) feeds.banner = cl.bannerFeed;
    if (!cl.moreAppsFeed.empty()) feeds.moreApps = cl.moreAppsFeed;
    if (!cl.exitFeed.empty()) feeds.exit = cl.exitFeed;
    return true;
}

Promotion& GameServices::promotion() { return *Promotion::instance(); }

Root& GameServices::root() {
    if (!Root::RootObject) Root::RootObject = new Root();
    return *Root::RootObject;
}

// Without a trace the test short-circuits to true, and endTrace is not called.
bool GameServices::finishTrace(int status) { return !trace_ || endTrace(*trace_, status); }

}  // namespace velvet
