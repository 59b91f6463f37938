#include "game/stations/photo.h"

#include <memory>
#include <utility>

#include "engine/capture/screen_capture.h"
#include "engine/core/log.h"
#include "engine/particles/emitter.h"
#include "engine/platform/kept_pictures.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/node_look.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "photo";

constexpr const char* kOpenEyes = "lens";
// Over everything a station or its dialogs put on the scene.
constexpr int kFlashZ = 100000;

// The photo's own frame: the girl posed and the sparkles hidden before it is drawn, all put back
// (last changed first) once its pixels are read, then the flash.
struct PhotoFrame {
    cove::Weak<cove::Node> layer;
    cove::Weak<cove::TimelineAction> face;
    std::vector<cove::Weak<cove::Node>> quiet;
    std::vector<cove::NodeLook> looks;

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
        if (ok) cove::keepPictureCopy(path, kKeptPhotoFolder, fallback);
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

}  // namespace velvet
