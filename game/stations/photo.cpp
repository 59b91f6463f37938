#include "game/stations/photo.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "engine/capture/screen_capture.h"
#include "engine/core/log.h"
#include "engine/render/texture_cache.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "photo";
const std::string kSaveSound = "sounds/save.mp3";
constexpr const char* kKeptFolder = "Velvet Cove";

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The pictures entry of a user-dirs.dirs file: `XDG_PICTURES_DIR="$HOME/Pictures"`; only
// "$HOME/..." and absolute paths are allowed there.
std::string picturesFromUserDirs(const std::string& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            v = home + v.substr(5);
        }
        return !v.empty() && v.front() == '/' ? v : std::string();
    }
    return {};
}

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}
}  // namespace

bool takePhoto(cove::Node& stationLayer, Music& station, const PhotoShoot& shoot, bool ready, PhotoDone done) {
    if (!ready) return false;
    station.disableSceneTouch();
    for (const std::string& s : shoot.sounds) station.playEffect(s, false);
    for (cove::Node* n : shoot.hide)
        if (n) n->setVisible(false);
    station.hideSoundBtn();
    stationLayer.setScale(1);
    // A picture read back from a photo file later must come from the new file. Pictures still on
    // screen are kept by the cache, so the frames after the photo draw without reloading them.
    if (auto* textures = runtime().services().textures) textures->clear();

    // The station may be gone (a scene switch) by the time the file is written.
    cove::Weak<cove::Node> alive(&stationLayer);
    std::string fallback = runtime().services().writableDir;
    auto finish = [alive, fallback, done = std::move(done)](bool ok, const std::string& path) {
        if (ok) keepPhotoCopy(path, fallback);
        if (alive.get() && done) done(ok, path);
    };
    if (auto* capture = runtime().services().capture) {
        capture->capture(kPhotoFile, std::move(finish));
    } else {
        COVE_WARN(kTag, "no screen capture here; the photo is not taken");
        runtime().mainQueue().post([finish = std::move(finish)] { finish(false, std::string()); });
    }
    return true;
}

void photoTaken(Music& station, bool ok, std::initializer_list<cove::Node*> show) {
    station.enableSceneTouch();
    for (cove::Node* n : show)
        if (n) n->setVisible(true);
    station.showSoundBtn();
    // Telling a child "saved" when nothing was written would be a lie; the buttons coming back is
    // enough of an answer.
    if (ok) station.playEffect(kSaveSound, false);
}

std::string keptPhotoFolder() {
    std::string home = envOr("HOME", "");
    std::string pictures = envOr("XDG_PICTURES_DIR", "");
    if (pictures.empty()) {
        std::string config = envOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
        if (!config.empty()) pictures = picturesFromUserDirs(withSlash(config) + "user-dirs.dirs", home);
    }
    if (pictures.empty()) return {};
    return withSlash(pictures) + kKeptFolder + "/";
}

std::string keepPhotoCopy(const std::string& path, const std::string& fallbackDir) {
    namespace fs = std::filesystem;
    std::string folder = keptPhotoFolder();
    std::error_code ec;
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) {
            COVE_WARN(kTag, "cannot make '%s' (%s); keeping the photo in the game's folder", folder.c_str(),
                      ec.message().c_str());
            folder.clear();
        }
    }
    if (folder.empty()) folder = withSlash(fallbackDir);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    std::string base = folder + "Velvet Cove " + stamp;
    std::string target = base + ".png";
    for (int n = 2; fs::exists(target, ec); ++n) target = base + " (" + std::to_string(n) + ").png";

    // Copied beside its place and renamed, so a half-written copy never carries a photo's name.
    std::string temp = target + ".part";
    fs::copy_file(path, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
        COVE_WARN(kTag, "photo '%s' not kept as '%s': %s", path.c_str(), target.c_str(), ec.message().c_str());
        fs::remove(temp, ec);
        return {};
    }
    return target;
}

}  // namespace velvet
