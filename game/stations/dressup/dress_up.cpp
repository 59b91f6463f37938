#include "game/stations/dressup/dress_up.h"

#include <string>

#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/render/texture_cache.h"
#include "game/app/layout_lookup.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/stations/photo.h"
#include "game/stations/station_sounds.h"

namespace velvet {

namespace {
constexpr const char* kTag = "DressUp";

constexpr const char* kFrameLayout = "snapShot_0.csb";

// The girl's look while the sweep follows a garment, and the frame's coming and going.
constexpr const char* kEnjoy = "enjoy";
constexpr const char* kFrameIn = "snap";
constexpr const char* kFrameOut = "snapOut";

// What the girl does when a garment of each category lands: the burst (a piece of the set-up),
// her animation and her voice.
struct Reaction {
    const char* emitter;
    const char* animation;
    const char* sound;
};
constexpr Reaction kReactions[] = {{"p3", "face", "sounds/Fab.mp3"},
                                   {"cap", "lens", "sounds/perfect.mp3"},
                                   {"p2", "faceMove", "sounds/like.mp3"},
                                   {"p5", "faceMove", "sounds/owsam.mp3"},
                                   {"p5", "faceMove", "sounds/owsam.mp3"}};

// How long the touch gate stays closed after the final photo, with and without a frame.
constexpr float kFrameGateDelay = 3.5f;
constexpr float kFailedGateDelay = 0.2f;

const cove::Vec2 kRewardPlace{310, 560};
constexpr float kSubmitDrop = 60;
constexpr int kFrameZ = 3, kCelebrationZ = 12;

// For nodes that do not sit in the layer's space: the world point taken into the node's parent.
bool holdsWorld(const cove::Node* n, cove::Vec2 world) {
    // A bounding box is in the parent's space, so the point has to be converted there first. A
    // missing node, or one outside a tree, counts as not hit.
    return n && n->parent() && n->boundingBox().contains(n->parent()->toNodeSpace(world));
}
}  // namespace

bool GamePlaySceneDressUp::init() {
    if (!cove::Layer::init()) return false;

    setup_.build(
        *this,
        traySetup(world_, {.layout = "DressUp.csb",
                           .girlFileSuffix = "_DressUp.csb",
                           .built = joinPieces(
                               {trayStationButtons(),
                                trayStationEmitters(kCelebrationZ),
                                {SetupPiece::layoutEmitter("p5", kRewardPlace),
                                 SetupPiece::emitter("cap", "particles/expN2.plist", kRewardPlace),
                                 SetupPiece::layoutEmitter("p2", kRewardPlace), SetupPiece::layoutEmitter("p3")}}),
                           .exitDialogFirst = false,
                           // The buttons come in as she looks round; they answer once they blink.
                           .entry = {{.after = 1,
                                      .then =
                                          [this] {
                                              setup_.layoutTimeline()->play("btnIn", false);
                                              react("faceMove");
                                          }},
                                     {.after = 3, .then = [this] {
                                          setup_.layoutTimeline()->play("blink", true);
                                          tray.enableButtons();
                                      }}}}));
    cove::Node* girlNode = setup_.girlNode();
    const StationGirl& girl = setup_.girl();
    // Breathing on a timeline of its own, the looks and reactions on the other.
    setup_.lensTimeline()->gotoFrameAndPause(0);
    dressSprite = boneSprite(girlNode, {"centerBone", "dressBone", "dress"});
    capSprite = boneSprite(girlNode, {"centerBone", "faceBone", "hairBone", "cap"});
    purseSprite = boneSprite(girlNode, {"centerBone", "purse"});
    shoesSprite = boneSprite(girlNode, {"centerBone", "shoeBone", "shoes"});
    glassesSprite = boneSprite(girlNode, {"centerBone", "faceBone", "lipsBone", "glasses"});
    if (!dressSprite || !capSprite || !purseSprite || !shoesSprite || !glassesSprite)
        COVE_WARN(kTag, "%s lacks a part the wardrobe dresses", girl.file.c_str());

    // The girls' wardrobe files keep the makeup hidden: shown here, the shades at full strength
    // however far they were rubbed in at the makeup table.
    parts = findMakeupParts(girlNode, girl.child, kTag);
    for (cove::Sprite* part : {parts.earRing1Sprite, parts.earRing2Sprite, parts.lipsSprite, parts.eyeShadeSprite,
                               parts.faceShadeSprite, parts.necklaceSprite})
        showNode(part, true);
    setNodeOpacity(parts.eyeShadeSprite, 255);
    setNodeOpacity(parts.faceShadeSprite, 255);

    // The makeup table's choices: 0 keeps the layout's own picture; a key it never wrote reads 1.
    cove::Sprite* const made[][2] = {{parts.lipsSprite, nullptr},
                                     {parts.eyeShadeSprite, nullptr},
                                     {parts.faceShadeSprite, nullptr},
                                     {parts.necklaceSprite, nullptr},
                                     {parts.earRing1Sprite, parts.earRing2Sprite}};
    const ItemTrayDef makeupTray;  // its defaults are the makeup table's folders
    for (int i = 0; i < 5; ++i) {
        int v = settings().getInt(kMakeupKeys[i], 1);
        if (v == 0) continue;
        std::string image = makeupTray.folders[i] + std::to_string(v) + ".png";
        // Shown from the station's first frame: decoded with the layout's pictures.
        if (cove::ImageInfo* images = cove::ImageInfo::current()) images->prefetch({image});
        for (cove::Sprite* part : made[i])
            if (part) part->setImage(image);
    }
    restoreSalonHair(parts.hairSprite);

    submitButton = layoutChild(setup_.layoutRoot(), "submit");
    submitButton->setPosition(submitButton->position().x, submitButton->position().y - kSubmitDrop);
    notYet_.bind(submitButton, *this);

    tray.build({.folders = {"DressUp/1/", "DressUp/2/", "DressUp/3/", "DressUp/4/", "DressUp/5/"},
                .slots = {{{73.9f, 470.05f},
                           {73.9f, 292.49f},
                           {73.9f, 114.21f},
                           {198.82f, 470.05f},
                           {198.82f, 292.49f},
                           {198.82f, 114.21f}}},
                .gridOpen = {135.59f, 281},
                .gridClosed = {-168.25f, 281},
                .sweepTail =
                    [this] {
                        using namespace cove::act;
                        return sequence({wait(0.1f), call([this] { react(kEnjoy); }), wait(2.3f)});
                    },
                .targets = {dressSprite, capSprite, purseSprite, shoesSprite, glassesSprite},
                .sweep = setup_.emitter("sweepB"),
                .celebration = setup_.emitter("celebration"),
                .onLanded = [this](int category, int) { arrived(category); }},
               setup_.layoutRoot(), this, this);

    snapshotRoot = cove::loadLayout(kFrameLayout);
    cove::Node* frame = layoutChild(snapshotRoot, "frame");
    snapshotPicture = dynamic_cast<cove::Sprite*>(layoutChild(frame, "pic"));
    snapshotTimeline = cove::loadTimeline(kFrameLayout);
    snapshotTimeline->gotoFrameAndPause(0);
    saveButton = layoutChild(frame, "save");
    crossButton = layoutChild(frame, "cross");
    saveButton->setGlobalZOrder(1);
    crossButton->setGlobalZOrder(1);
    layoutChild(frame, "number")->setLocalZOrder(1);
    layoutChild(frame, "picShow")->setLocalZOrder(1);
    addChild(snapshotRoot, kFrameZ);
    snapshotRoot->runAction(snapshotTimeline);
    return true;
}

bool GamePlaySceneDressUp::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    cove::Vec2 world = toWorldSpace(p);
    if (tray.trayLocked) return false;

    if (toolHit(setup_.homeButton(), p)) {
        disableSceneTouch();
        settings().setInt("HandPointerPosition", 1);
        leaveStation(*this, *this, RoadStop::mainMenu);
    }
    if (holdsWorld(saveButton, world)) {
        closeFrame(false);
        return false;
    }
    if (holdsWorld(crossButton, world)) {
        closeFrame(true);
        return false;
    }
    if (submitEnabled() && toolHit(submitButton, p)) {
        takeFinalPhoto();
        return false;
    }
    if (!submitEnabled() && toolHit(submitButton, p)) notYet_.play();
    if (tray.itemChosen && toolHit(setup_.captureButton(), p)) takeInBetweenPhoto();
    if (tray.pressCategory(p)) return false;
    if (tray.gridOpen) tray.pick(p);
    return true;
}

void GamePlaySceneDressUp::arrived(int category) {
    // The category that flew, not the one open now: a press during the flight must not mark a
    // category done that has nothing on.
    const Reaction& r = kReactions[category];
    restartEmitter(setup_.emitter(r.emitter));
    const bool wasComplete = submitEnabled();
    categoryDone_[category] = true;
    react(r.animation);
    playEffect(r.sound, false);
    // One pulse, as the outfit becomes complete, however many garments land after.
    if (!wasComplete && submitEnabled()) scaleUpDown(submitButton, 0.3f, 1.1f, 1);
}

void GamePlaySceneDressUp::react(const char* look) {
    // A look replaces the blink its timeline loops, and the looks key no eyes: they are opened
    // first, or a blink cut short would leave them shut until the next one.
    setup_.lensTimeline()->poseFirstFrameOf("lens", {});
    setup_.lensTimeline()->play(look, false);
}

cove::Node* GamePlaySceneDressUp::nextUseful() const {
    if (frameShown_) return saveButton;
    if (frameClosed_) return setup_.homeButton();
    if (submitEnabled()) return submitButton;
    return nextInTray(tray, [this](int c) { return categoryDone_[c]; });
}

bool GamePlaySceneDressUp::submitEnabled() const {
    for (bool done : categoryDone_)
        if (!done) return false;
    return true;
}

void GamePlaySceneDressUp::takeInBetweenPhoto() {
    setup_.photo({"sounds/Camera.mp3"},
                 withCategoryButtons(tray, {setup_.homeButton(), setup_.captureButton(), submitButton}), true,
                 [this](bool ok, const std::string& path) { onScreenShot(ok, path); });
    showNode(tray.itemGrid, false);
}

void GamePlaySceneDressUp::onScreenShot(bool succeeded, const std::string&) {
    photoTaken(*this, succeeded,
               withCategoryButtons(tray, {setup_.homeButton(), setup_.captureButton(), submitButton, tray.itemGrid}));
}

void GamePlaySceneDressUp::takeFinalPhoto() {
    setup_.emitter("celebration")->stop();
    setup_.photo({sounds::kCamera, sounds::kCompletion},
                 withCategoryButtons(tray, {submitButton, setup_.captureButton(), setup_.homeButton()}), false,
                 [this](bool ok, const std::string& path) { onScreenShot1(ok, path); });
}

void GamePlaySceneDressUp::onScreenShot1(bool succeeded, const std::string&) {
    using namespace cove::act;
    if (!succeeded) {
        // Nothing was written: no frame, and everything the photo hid comes back, so the player
        // can dress on or try again.
        showButtons();
        runAction(sequence({wait(kFailedGateDelay), call([this] { enableSceneTouch(); })}));
        return;
    }
    snapshotTimeline->play(kFrameIn, false);
    frameShown_ = true;
    runAction(sequence({wait(kFrameGateDelay), call([this] { enableSceneTouch(); })}));
    // The file just written; the texture cache reloads a name whose file has changed since.
    if (snapshotPicture) {
        const std::string photo = runtime().services().writableDir + kPhotoFile;
        // Decoded on a worker from now on, rather than on the main thread when the frame is first drawn.
        if (cove::TextureCache* textures = runtime().services().textures) textures->prefetch({photo});
        snapshotPicture->setImage(photo);
    }
}

void GamePlaySceneDressUp::showButtons() {
    for (cove::Node* n : withCategoryButtons(tray, {setup_.homeButton(), setup_.captureButton(), submitButton}))
        showNode(n, true);
    showSoundBtn();
}

void GamePlaySceneDressUp::closeFrame(bool cross) {
    if (cross) {
        using namespace cove::act;
        crossButton->runAction(together({sequence({scaleTo(0.2f, 1.0f), scaleTo(0.2f, 1.2f)}),
                                         sequence({tintTo(0.2f, {190, 190, 190}), tintTo(0.2f, {255, 255, 255})})}));
    }
    showButtons();
    if (!cross) playEffect(kPhotoSavedSound, false);
    snapshotTimeline->play(kFrameOut, false);
    frameShown_ = false;
    frameClosed_ = true;
}

}  // namespace velvet
