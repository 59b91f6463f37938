// Desktop start-up: the stand-in for the phone's native start-up hook. It reads the
// command line, builds the services (window or headless), makes the one
// GameApplication of the process and runs the frame loop.

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "engine/audio/audio_engine.h"
#include "engine/audio/silent_audio.h"
#include "engine/capture/screen_capture.h"
#include "engine/core/log.h"
#include "engine/desktop/desktop_window.h"
#include "engine/layout/layout.h"
#include "engine/net/http_client.h"
#include "engine/particles/emitter.h"
#include "engine/platform/file_locator.h"
#include "engine/platform/printable.h"
#include "engine/platform/process_exit.h"
#include "engine/platform/process_signals.h"
#include "engine/platform/url_opener.h"
#include "engine/platform/writable_dir.h"
#include "engine/render/gpu_probe.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"
#include "engine/runtime/frame_times_file.h"
#include "engine/runtime/runtime.h"
#include "engine/script/script.h"
#include "engine/script/script_player.h"
#include "engine/store/settings_store.h"
#include "engine/widgets/document_view.h"
#include "game/app/cli.h"
#include "game/app/game_application.h"
#include "game/app/host_bridge.h"
#include "game/app/host_desktop.h"
#include "game/app/open_on_start.h"
#include "game/app/page_source.h"
#include "game/app/run_log.h"
#include "game/app/trace.h"
#include "game/launch/road.h"
#include "game/promotion/promotion.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kAppName = "velvetcove";
constexpr float kStep = 1.0f / 30;
constexpr double kHeadlessDefaultSeconds = 30;
constexpr int kOwnMappingBytes = 256 * 1024;

/// The asset tree beside the executable: PREFIX/share/velvetcove when installed (wherever PREFIX
/// was staged or moved to), build/assets in the build tree. Where neither is, the installed
/// place, for the error to name.
std::string defaultAssetRoot() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path prefix = exe.parent_path().parent_path();
    fs::path installed = prefix / "share" / "velvetcove";
    for (const fs::path& next : {installed, prefix / "assets"})
        if (fs::is_directory(next / "Armatures", ec)) return next.string();
    return installed.string();
}

// A seed that differs from launch to launch (and between two launches in the same second).
unsigned clockSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return static_cast<unsigned>(ns ^ (ns >> 32)) ^ static_cast<unsigned>(getpid());
}

// The data folder as an absolute path. Paths made from it are stored (the downloaded pictures'
// places) and handed to loaders that look a relative name up among the assets instead.
std::string absoluteFolder(const std::string& dir) {
    if (dir.empty()) return dir;
    std::error_code ec;
    fs::path full = fs::absolute(dir, ec);
    return ec ? dir : full.lexically_normal().string();
}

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

// A test's way of slowing every capture's write down (milliseconds), to show a run does not
// depend on the disk's speed.
void slowCapturesForTests(cove::ScreenCapture& capture) {
    const char* text = std::getenv("VC_TEST_CAPTURE_DELAY_MS");
    if (!text || !*text) return;
    const long ms = std::strtol(text, nullptr, 10);
    if (ms <= 0) return;
    capture.setBeforeWrite([ms](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

/// Writes the trace's last line; false (said on stderr) when any line of the trace was lost.
bool finishTrace(velvet::TraceWriter& trace, int status) {
    trace.quit(status);
    std::string why = trace.writeError();
    if (why.empty()) return true;
    std::fprintf(stderr, "velvetcove: cannot write the trace: %s\n", why.c_str());
    return false;
}

/// Ends the process on the game's behalf, once every setting is on disk (they are written behind,
/// and the store's destructor never runs), writing the trace's last line first.
class TracedExit final : public cove::ProcessControl {
public:
    TracedExit(cove::SettingsStore& store, velvet::TraceWriter* trace) : store_(store), trace_(trace) {}
    void exit(int status) override {
        store_.flush();
        if (trace_ && !finishTrace(*trace_, status)) status = 1;
        cove::endProcess(status);
    }

private:
    cove::SettingsStore& store_;
    velvet::TraceWriter* trace_;
};

int run(const velvet::CommandLine& cl) {
    if (cl.mode == velvet::CommandLine::Mode::Settings) {
        // Only looks: creates no folder and no file, and sets nothing aside.
        std::string dir = cl.dataDir.empty() ? cove::defaultWritableDirPath(kAppName) : cl.dataDir;
        if (dir.empty()) {
            std::fprintf(stderr, "velvetcove: no data folder is known (pass --data-dir DIR)\n");
            return 1;
        }
        return velvet::printSettings(cove::writablePath(dir, "settings.db"), std::cout, std::cerr);
    }
    // From here on the terminal gets warnings and errors only, unless asked for every line.
    velvet::RunLog runLog(cl.verbose || velvet::verboseFromEnvironment());
    std::string dataDir =
        cl.dataDir.empty() ? cove::defaultWritableDir(kAppName) : cove::ensureWritableDir(absoluteFolder(cl.dataDir));
    if (dataDir.empty()) {
        std::string wanted = cl.dataDir.empty() ? cove::defaultWritableDirPath(kAppName) : cl.dataDir;
        std::fprintf(stderr, "velvetcove: cannot use the data folder %s (pass --data-dir DIR)\n",
                     wanted.empty() ? "(none known)" : cove::printableExcerpt(wanted, 400).c_str());
        return 1;
    }

    runLog.openFile(dataDir);

    std::string assets = cl.assetsDir.empty() ? defaultAssetRoot() : cl.assetsDir;
    if (assets.empty() || !fs::is_directory(assets)) {
        std::fprintf(stderr, "velvetcove: no asset folder at %s (build the project, or pass --assets DIR)\n",
                     assets.empty() ? "(the executable's folder is unknown)" : assets.c_str());
        return 1;
    }

    std::optional<cove::Script> script;
    if (!cl.scriptFile.empty()) {
        std::string error;
        script = cove::Script::load(cl.scriptFile, error);
        if (!script) {
            std::fprintf(stderr, "velvetcove: %s\n", error.c_str());
            return 1;
        }
    }

    // The view: a window, or the offscreen surface of a headless run.
    std::unique_ptr<cove::DesktopWindow> window;
    if (!cl.headless) {
        std::string why;
        cove::WindowDef def;
        if (cl.windowScale) def.scale = *cl.windowScale;
        def.fullScreen = cl.fullScreen;
        def.iconFile = (fs::path(assets) / "icon" / "velvetcove.png").string();
        window = cove::DesktopWindow::open(def, why);
        if (!window) {
            std::fprintf(stderr, "velvetcove: %s\nvelvetcove: there is no display here; try --headless\n", why.c_str());
            return 1;
        }
    }

    cove::FileLocator files;
    files.addRoot(assets);
    auto resolve = [&files](const std::string& name) { return files.fullPath(name); };
    cove::setLayoutResolver(resolve);
    cove::setParticleFileReader([&files](const std::string& name) -> std::optional<std::string> {
        if (files.fullPath(name).empty()) return std::nullopt;
        return files.readText(name);
    });

    // Each set is a synced commit; made on the store's writer thread, it never holds up a frame.
    cove::SettingsStore store(dataDir + "settings.db", cove::SettingsStore::Writes::Behind);
    std::unique_ptr<cove::AudioEngine> audio = cove::makeAudioEngine(static_cast<bool>(window), resolve);
    std::unique_ptr<cove::UrlOpener> urls;
    if (window)
        urls = std::make_unique<cove::DesktopUrlOpener>();
    else
        urls = std::make_unique<cove::RecordingUrlOpener>();

    cove::TextureCache textures(resolve);
    // Headless there is no GPU: "gpu" then draws through SDL's renderer on its own software
    // surface, which is how the two backends' frames are compared.
    const cove::BackendChoice choice = cove::parseBackendChoice(cl.renderer).value_or(cove::BackendChoice::Auto);
    std::unique_ptr<cove::Renderer> renderer =
        window ? cove::Renderer::createForWindow(window->sdlWindow(), textures, choice)
               : cove::Renderer::createOffscreen(
                     textures, cove::kDesignSize,
                     choice == cove::BackendChoice::Gpu ? cove::DrawBackend::Sdl : cove::DrawBackend::Software);
    if (!renderer) {
        std::fprintf(stderr, "velvetcove: cannot draw (see the log above)\n");
        return 1;
    }

    velvet::DesktopHost host;
    velvet::setHostBridge(&host);

    // The runtime comes before the trace writer, which hooks into it: the writer goes first at the
    // end and unhooks from a runtime that is still there.
    cove::Runtime runtime;
    std::unique_ptr<velvet::TraceWriter> trace;
    if (!cl.traceFile.empty()) {
        trace = std::make_unique<velvet::TraceWriter>(cl.traceFile);
        if (!trace->isOpen()) {
            std::fprintf(stderr, "velvetcove: cannot write the trace %s\n", cl.traceFile.c_str());
            return 1;
        }
    }
    TracedExit exitControl(store, trace.get());
    // The hooks below report to the writer; they go before it does. The runtime's scenes are left
    // after that, and may still call the host then.
    struct TraceHooksReset {
        velvet::DesktopHost& host;
        ~TraceHooksReset() {
            cove::setAnimationObserver({});
            host.setObserver({});
        }
    } traceHooksReset{host};

    // The promotion client and the shared HTTP client deliver to this runtime: they go before it.
    struct NetTeardown {
        ~NetTeardown() {
            velvet::Promotion::dropInstance();
            cove::HttpClient::destroyShared();
        }
    } netTeardown;
    cove::Services& services = runtime.services();
    services.settings = &store;
    services.audio = audio.get();
    services.urls = urls.get();
    services.files = &files;
    services.process = &exitControl;
    services.textures = &textures;
    services.writableDir = dataDir;
    runtime.setDrawer(renderer.get());
    cove::DocumentView::setOpener([&urls](const std::string& a) { return urls->open(a); });
    // Pages shown in a document view come over their own client, within tighter limits than feeds.
    cove::HttpClient pageClient(runtime.mainQueue(), velvet::pageLimits());
    cove::DocumentView::setPageSource(velvet::httpPageSource(pageClient));
    struct PageSourceReset {
        ~PageSourceReset() { cove::DocumentView::setPageSource(nullptr); }
    } pageSourceReset;

    std::unique_ptr<cove::FrameTimesFile> frameTimes;
    if (!cl.frameTimesFile.empty()) {
        std::string why;
        frameTimes = cove::FrameTimesFile::open(cl.frameTimesFile, why);
        if (!frameTimes) {
            std::fprintf(stderr, "velvetcove: %s\n", why.c_str());
            return 1;
        }
        frameTimes->attach(runtime);
    }

    cove::ScreenCapture capture(runtime, *renderer, dataDir);
    services.capture = &capture;
    slowCapturesForTests(capture);
    if (trace) {
        trace->attach(runtime);
        host.setObserver([&trace](const std::string& m, const std::string& a) { trace->host(m, a); });
        capture.setObserver([&trace](const std::string& path, bool ok) { trace->capture(path, ok); });
        cove::setAnimationObserver(
            [&trace](const std::string& file, const std::string& name, bool loop) { trace->anim(file, name, loop); });
    }

    velvet::PromotionFeeds& feeds = velvet::promotionFeeds();
    if (!cl.bannerFeed.empty()) feeds.banner = cl.bannerFeed;
    if (!cl.moreAppsFeed.empty()) feeds.moreApps = cl.moreAppsFeed;
    if (!cl.exitFeed.empty()) feeds.exit = cl.exitFeed;

    COVE_DEBUG("main", "starting the game");
    const unsigned fromClock = clockSeed();
    const unsigned seed = velvet::startSeed(cl, fromClock);
    std::srand(seed);
    // Said only when it could not be known beforehand: with it, --seed plays that launch again.
    if (!cl.seed && seed == fromClock) COVE_DEBUG("main", "random seed %u", seed);
    // Where the scenes' switches lead: they name a stop, the road makes its scene.
    const velvet::RoadInUse road(velvet::gameRoad());
    velvet::GameApplication app;
    cove::Application::SurfaceAttributes attrs;
    app.surfaceAttributes(attrs);
    if (const velvet::OpenTarget* t = cl.openTarget.empty() ? nullptr : velvet::findOpenTarget(cl.openTarget))
        if (t->firstScene) app.setFirstScene(t->firstScene);
    if (!app.launched()) return 1;
    if (!cl.openTarget.empty()) velvet::openOnStart(cl.openTarget);

    int status = 0;
    std::unique_ptr<cove::ScriptPlayer> player;
    if (script) {
        player = std::make_unique<cove::ScriptPlayer>(runtime, std::move(*script), kStep);
        player->setCapture([&capture](const std::string& file, cove::ScriptPlayer::CaptureDone done) {
            // A script's screenshots are looked at once: encode them fast.
            capture.capture(file, std::move(done), cove::PngEffort::Fast);
        });
    }
    if (window) {
        runtime.setAlwaysDraw(true);
        // In real time a switch goes on while the next scene's pictures decode behind the fade.
        runtime.setDecodeDuringFade(true);
        std::function<void()> stepScript;
        if (player)
            stepScript = [&] {
                if (!player->step()) runtime.endLoop();
            };
        window->run(
            runtime, app,
            [&] {
                if (cl.maxSeconds && runtime.time() >= *cl.maxSeconds) runtime.endLoop();
            },
            stepScript);
    } else if (player) {
        while (player->step()) {
            if (cl.maxSeconds && runtime.time() >= *cl.maxSeconds) break;
            if (runtime.hasEnded()) break;
        }
    } else {
        double limit = cl.maxSeconds ? *cl.maxSeconds : kHeadlessDefaultSeconds;
        while (!runtime.hasEnded() && runtime.time() < limit) {
            if (!waitOutClockHolds(runtime, cove::ScriptPlayer::kShotWait)) {
                status = 1;
                break;
            }
            runtime.frame(kStep);
        }
    }
    if (player && player->failed()) {
        std::fprintf(stderr, "velvetcove: %s\n", player->error().c_str());
        status = 1;
    }
    if (trace && !finishTrace(*trace, status)) status = 1;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The window's GPU check runs this executable again as a child that makes the GL context.
    if (std::optional<int> status = cove::answerGpuProbe(argc, argv)) return *status;
    // Pictures and frames are large buffers that come and go with the scenes, decoded on worker
    // threads. Given mappings of their own, freeing one hands its memory back at once instead of
    // leaving it in a thread's heap arena.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    cove::ignoreFileSizeSignal();
    velvet::CommandLine cl = velvet::parseCommandLine(argc, argv);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "velvetcove: %s\n%s", cl.error.c_str(), velvet::usageText().c_str());
        return 2;
    }
    if (cl.mode == velvet::CommandLine::Mode::Help) {
        std::fputs(velvet::helpText().c_str(), stdout);
        return 0;
    }
    return run(cl);
}
