// Desktop start-up: the stand-in for the phone's native start-up hook. It reads the
// command line, makes the services of the run (window or headless), the one GameApplication
// of the process and the host that drives its frames, and runs that host's loop.

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/core/log.h"
#include "engine/desktop/desktop_window.h"
#include "engine/platform/printable.h"
#include "engine/platform/process_signals.h"
#include "engine/platform/writable_dir.h"
#include "engine/render/gpu_probe.h"
#include "engine/script/script.h"
#include "game/app/game_application.h"
#include "game/launch/cli.h"
#include "game/launch/frame_host.h"
#include "game/launch/game_services.h"
#include "game/launch/open_on_start.h"
#include "game/launch/run_log.h"
#include "game/launch/start.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kAppName = "velvetcove";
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

/// The data folder, made when missing; "" (said on stderr) when it cannot be used.
std::string dataFolder(const velvet::CommandLine& cl) {
    std::string dataDir =
        cl.dataDir.empty() ? cove::defaultWritableDir(kAppName) : cove::ensureWritableDir(absoluteFolder(cl.dataDir));
    if (dataDir.empty()) {
        std::string wanted = cl.dataDir.empty() ? cove::defaultWritableDirPath(kAppName) : cl.dataDir;
        std::fprintf(stderr, "velvetcove: cannot use the data folder %s (pass --data-dir DIR)\n",
                     wanted.empty() ? "(none known)" : cove::printableExcerpt(wanted, 400).c_str());
    }
    return dataDir;
}

/// The asset tree; "" (said on stderr) when there is none.
std::string assetFolder(const velvet::CommandLine& cl) {
    std::string assets = cl.assetsDir.empty() ? defaultAssetRoot() : cl.assetsDir;
    if (assets.empty() || !fs::is_directory(assets)) {
        std::fprintf(stderr, "velvetcove: no asset folder at %s (build the project, or pass --assets DIR)\n",
                     assets.empty() ? "(the executable's folder is unknown)" : assets.c_str());
        return {};
    }
    return assets;
}

/// Opens the game's window; null (said on stderr) when there is no display.
std::unique_ptr<cove::DesktopWindow> openWindow(const velvet::CommandLine& cl, const std::string& assets) {
    std::string why;
    cove::WindowDef def;
    if (cl.windowScale) def.scale = *cl.windowScale;
    def.fullScreen = cl.fullScreen;
    def.iconFile = (fs::path(assets) / "icon" / "velvetcove.png").string();
    std::unique_ptr<cove::DesktopWindow> window = cove::DesktopWindow::open(def, why);
    if (!window)
        std::fprintf(stderr, "velvetcove: %s\nvelvetcove: there is no display here; try --headless\n", why.c_str());
    return window;
}

/// Seeds the C library's generator from --seed, or from the clock.
void seedRandom(const velvet::CommandLine& cl) {
    const unsigned fromClock = clockSeed();
    const unsigned seed = velvet::startSeed(cl, fromClock);
    std::srand(seed);
    // Said only when it could not be known beforehand: with it, --seed plays that launch again.
    if (!cl.seed && seed == fromClock) COVE_DEBUG("main", "random seed %u", seed);
}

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
    velvet::RunPlaces places;
    places.dataDir = dataFolder(cl);
    if (places.dataDir.empty()) return 1;
    runLog.openFile(places.dataDir);
    places.assets = assetFolder(cl);
    if (places.assets.empty()) return 1;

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
        window = openWindow(cl, places.assets);
        if (!window) return 1;
    }
    std::unique_ptr<velvet::GameServices> services = velvet::GameServices::make(cl, places, window.get());
    if (!services) return 1;

    COVE_DEBUG("main", "starting the game");
    seedRandom(cl);
    velvet::GameApplication app(velvet::runStart(cl.openTarget));
    cove::Application::SurfaceAttributes attrs;
    app.surfaceAttributes(attrs);
    if (!app.launched()) return 1;
    if (!cl.openTarget.empty()) velvet::openOnStart(cl.openTarget);

    std::unique_ptr<velvet::FrameHost> host = velvet::makeFrameHost(cl, window.get(), *services, std::move(script));
    int status = host->loop(services->runtime(), app);
    if (!services->finishTrace(status)) status = 1;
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
