#include "game/stations/photo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/capture/screen_capture.h"
#include "engine/core/log.h"
#include "engine/particles/emitter.h"
#include "engine/platform/printable.h"
#include "engine/platform/temp_file.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/services.h"

namespace velvet {

namespace {
namespace fs = std::filesystem;
constexpr const char* kTag = "photo";
constexpr const char* kKeptFolder = "Velvet Cove";

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Larger than any user-dirs.dirs a desktop writes (a few hundred bytes) by far.
constexpr std::size_t kUserDirsCap = 64 * 1024;

// The whole of a user-dirs.dirs file, or nothing when it is not a plain file of a sane size: a
// FIFO there must not hold up the first photo, nor a link to a device fill memory.
std::optional<std::string> readUserDirs(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        COVE_WARN(kTag, "'%s' is not a plain file; not read", cove::printableExcerpt(file, 400).c_str());
    } else {
        std::string got(kUserDirsCap + 1, '\0');
        std::size_t have = 0;
        for (ssize_t n; have < got.size(); have += static_cast<std::size_t>(n)) {
            n = ::read(fd, got.data() + have, got.size() - have);
            if (n < 0 && errno == EINTR)
                n = 0;
            else if (n <= 0)
                break;
        }
        if (have > kUserDirsCap)
            COVE_WARN(kTag, "'%s' is larger than %zu bytes; not read", cove::printableExcerpt(file, 400).c_str(),
                      kUserDirsCap);
        else
            text = got.substr(0, have);
    }
    ::close(fd);
    return text;
}

// A pictures folder as the desktop names it: absolute, or "$HOME/..." inside the home folder once
// "." and ".." are worked out. Anything else (relative, or climbing out of home) is refused.
std::string usablePicturesDir(std::string v, const std::string& home) {
    if (v == "$HOME" || v.rfind("$HOME/", 0) == 0) {
        if (home.empty() || home.front() != '/') return {};
        const fs::path homePath = fs::path(home).lexically_normal();
        const fs::path full = (homePath / ("." + v.substr(5))).lexically_normal();
        const auto h = std::mismatch(homePath.begin(), homePath.end(), full.begin(), full.end()).first;
        // A trailing separator of home normalises to an empty last element.
        const bool inside = h == homePath.end() || (std::next(h) == homePath.end() && h->empty());
        if (inside) return full.string();
        COVE_WARN(kTag, "the pictures folder '%s' leaves the home folder; not used",
                  cove::printableExcerpt(v, 400).c_str());
        return {};
    }
    return !v.empty() && v.front() == '/' ? v : std::string();
}

// The pictures entry of a user-dirs.dirs file: `XDG_PICTURES_DIR="$HOME/Pictures"`.
std::string picturesFromUserDirs(const std::string& file, const std::string& home) {
    std::optional<std::string> text = readUserDirs(file);
    if (!text) return {};
    std::istringstream in(*text);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return usablePicturesDir(v, home);
    }
    return {};
}

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

constexpr const char* kOpenEyes = "lens";
// Over everything a station or its dialogs put on the scene.
constexpr int kFlashZ = 100000;

// How a node looked before the photo's frame changed it.
struct Look {
    cove::Weak<cove::Node> node;
    cove::Vec2 position;
    float scaleX = 1, scaleY = 1, rotation = 0;
    std::uint8_t opacity = 255;
    cove::Color3 color;
    bool visible = true;
    std::string image;
    std::optional<cove::Rect> region;

    explicit Look(cove::Node* n)
        : node(n),
          position(n->position()),
          scaleX(n->scaleX()),
          scaleY(n->scaleY()),
          rotation(n->rotation()),
          opacity(n->opacity()),
          color(n->color()),
          visible(n->isVisible()) {
        if (auto* s = dynamic_cast<cove::Sprite*>(n)) {
            image = s->image();
            region = s->region();
        }
    }
    void putBack() const {
        cove::Node* n = node.get();
        if (!n) return;
        n->setPosition(position);
        n->setScale(scaleX, scaleY);
        n->setRotation(rotation);
        n->setOpacity(opacity);
        n->setColor(color);
        n->setVisible(visible);
        auto* s = dynamic_cast<cove::Sprite*>(n);
        // Setting a picture drops the sprite's texture: only one the pose changed is set again.
        if (s && (s->image() != image || s->region() != region)) {
            s->setImage(image);
            if (region) s->setRegion(*region);
        }
    }
};

// The photo's own frame: the girl posed and the sparkles hidden before it is drawn, all put back
// (last changed first) once its pixels are read, then the flash.
struct PhotoFrame {
    cove::Weak<cove::Node> layer;
    cove::Weak<cove::TimelineAction> face;
    std::vector<cove::Weak<cove::Node>> quiet;
    std::vector<Look> looks;

    void before() {
        if (!layer.get()) return;
        auto hide = [this](cove::Node* n) {
            looks.emplace_back(n);
            n->setVisible(false);
        };
        for (const auto& q : quiet)
            if (cove::Node* n = q.get()) hide(n);
        // An earlier photo's flash still fading must not wash this one out, nor its copy on the
        // way to the camera lie over it.
        if (cove::Scene* scene = runtime().runningScene())
            for (const auto& c : scene->children())
                if (c->name() == kPhotoFlashName || c->name() == kPhotoThumbnailName) hide(c.get());
        if (cove::TimelineAction* t = face.get())
            t->poseFirstFrameOf(kOpenEyes, [this](cove::Node* n) { looks.emplace_back(n); });
    }
    void after() {
        for (auto it = looks.rbegin(); it != looks.rend(); ++it) it->putBack();
        looks.clear();
        if (layer.get()) flash();
    }
    static void flash() {
        cove::Scene* scene = runtime().runningScene();
        if (!scene) return;
        auto* white = cove::ColorLayer::create({255, 255, 255, kPhotoFlashOpacity});
        white->setName(kPhotoFlashName);
        using namespace cove::act;
        white->runAction(sequence({fadeTo(kPhotoFlashSeconds, 0), removeSelf()}));
        scene->addChild(white, kFlashZ);
    }
};

// The photo just written, small, from the middle of the screen into the camera button.
// `photo` is the picture written, handed over by the capture: the file is not decoded again, and
// the picture goes with the copy.
void slideIntoCamera(cove::Texture& photo, const cove::Node& camera) {
    cove::Scene* scene = runtime().runningScene();
    if (!scene) return;
    auto* copy = cove::Sprite::create();
    copy->setName(kPhotoThumbnailName);
    copy->setPosition(cove::kDesignSize.width / 2, cove::kDesignSize.height / 2);
    // The whole photo over the design area, whatever size the window wrote it at.
    copy->setMadeImage(photo.name(), &photo, cove::kDesignSize);
    copy->setScale(kPhotoThumbnailScale);
    using namespace cove::act;
    copy->runAction(sequence(
        {together({ease(moveTo(kPhotoThumbnailSeconds, cove::Runtime::worldCenter(&camera)), cove::Ease::CubicInOut),
                   scaleTo(kPhotoThumbnailSeconds, 0.02f)}),
         removeSelf()}));
    scene->addChild(copy, kFlashZ + 1);  // out of the flash, still fading as it sets off
}
}  // namespace

std::vector<cove::Node*> emittersIn(cove::Node& root) {
    std::vector<cove::Node*> found;
    if (dynamic_cast<cove::Emitter*>(&root)) found.push_back(&root);
    for (const auto& c : root.children())
        for (cove::Node* e : emittersIn(*c)) found.push_back(e);
    return found;
}

void takePhoto(cove::Node& stationLayer, Music& station, const PhotoShoot& shoot, PhotoDone done) {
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
    cove::Weak<cove::Node> camera(shoot.camera);
    auto finish = [alive, camera, fallback, done = std::move(done)](bool ok, const std::string& path,
                                                                    cove::Ptr<cove::Texture> photo) {
        if (ok) keepPhotoCopy(path, fallback);
        if (!alive.get()) return;
        if (ok && photo && camera.get()) slideIntoCamera(*photo, *camera.get());
        if (done) done(ok, path);
    };
    if (auto* capture = runtime().services().capture) {
        auto frame = std::make_shared<PhotoFrame>();
        frame->layer = &stationLayer;
        frame->face = shoot.face;
        for (cove::Node* n : emittersIn(stationLayer)) frame->quiet.emplace_back(n);
        capture->capturePicture(kPhotoFile, std::move(finish), cove::PngEffort::Small,
                                {.before = [frame] { frame->before(); }, .after = [frame] { frame->after(); }});
    } else {
        COVE_WARN(kTag, "no screen capture here; the photo is not taken");
        runtime().mainQueue().post([finish = std::move(finish)] { finish(false, std::string(), nullptr); });
    }
}

void photoTaken(Music& station, bool ok, const std::vector<cove::Node*>& show) {
    station.enableSceneTouch();
    for (cove::Node* n : show)
        if (n) n->setVisible(true);
    station.showSoundBtn();
    // Telling a child "saved" when nothing was written would be a lie; the buttons coming back is
    // enough of an answer.
    if (ok) station.playEffect(kPhotoSavedSound, false);
}

std::string keptPhotoFolder() {
    std::string home = envOr("HOME", "");
    // A relative value means nothing without knowing where the game was started: it is passed
    // over like a relative entry of the file.
    std::string pictures = envOr("XDG_PICTURES_DIR", "");
    if (!pictures.empty() && pictures.front() != '/') pictures.clear();
    if (pictures.empty()) {
        std::string config = envOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
        if (!config.empty()) pictures = picturesFromUserDirs(withSlash(config) + "user-dirs.dirs", home);
    }
    if (pictures.empty()) return {};
    return withSlash(pictures) + kKeptFolder + "/";
}

namespace {

constexpr std::string_view kCopyPrefix = "Velvet Cove ";

// The temporary file of a copy: "<copy>.png.<token>.part", or "<copy>.png.part" as earlier
// builds named it.
bool isKeptCopyTemp(std::string_view name) {
    constexpr std::string_view kOldEnd = ".png.part";
    if (name.substr(0, kCopyPrefix.size()) != kCopyPrefix) return false;
    const bool old = name.size() > kOldEnd.size() && name.substr(name.size() - kOldEnd.size()) == kOldEnd;
    return old || cove::isTempNameFor(name, ".png");
}

enum class Kept { Yes, NotThere, No };

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Copies the photo open as `in` into `folder` under a date-and-time name no file there has yet:
// written into a new temporary file, put on the disk, then renamed. NotThere when not even
// the temporary file can be made in the folder; the copy's path in `target`, or the reason in `why`.
Kept copyInto(int in, const std::string& folder, std::string& target, std::string& why) {
    // Copies cut short by a kill before their rename.
    cove::removeStaleTempFiles(folder, isKeptCopyTemp, kTag);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    const std::string base = folder + std::string(kCopyPrefix) + stamp;
    std::error_code ec;
    target = base + ".png";
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) target = base + " (" + std::to_string(n) + ").png";

    std::string temp;
    const int out = cove::createTempBeside(target, temp);
    if (out < 0) {
        why = failure("cannot make a file there");
        return Kept::NotThere;
    }
    bool ok = ::lseek(in, 0, SEEK_SET) == 0;
    char buf[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = cove::writeAll(out, buf, static_cast<std::size_t>(n));
    }
    // On the disk before it takes a photo's name, so a power cut never leaves a broken copy.
    if (ok) ok = ::fsync(out) == 0;
    if (!ok) why = failure("copy failed");
    if (::close(out) != 0 && ok) {
        ok = false;
        why = failure("copy failed");
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        why = failure("rename failed");
    }
    if (!ok) ::unlink(temp.c_str());
    return ok ? Kept::Yes : Kept::No;
}

}  // namespace

std::string keepPhotoCopy(const std::string& path, const std::string& fallbackDir) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        COVE_WARN(kTag, "photo '%s' not kept: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    std::string target, why;
    Kept kept = Kept::NotThere;
    std::string folder = keptPhotoFolder();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            why = ec.message();
        else
            kept = copyInto(in, folder, target, why);
        // A folder that is there but cannot be written is as good as one that cannot be made.
        if (kept == Kept::NotThere)
            COVE_WARN(kTag, "cannot write into '%s' (%s); keeping the photo in the game's folder", folder.c_str(),
                      why.c_str());
    }
    if (kept == Kept::NotThere) kept = copyInto(in, withSlash(fallbackDir), target, why);
    ::close(in);
    if (kept != Kept::Yes) {
        COVE_WARN(kTag, "photo '%s' not kept as '%s': %s", path.c_str(), target.c_str(), why.c_str());
        return {};
    }
    return target;
}

}  // namespace velvet
