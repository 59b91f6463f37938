#include "game/stations/dressup/dress_up.h"

#include <string>

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/render/texture_cache.h"
#include "game/app/layout_lookup.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/menus/main_menu.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/photo.h"

namespace velvet {

namespace {
constexpr const char* kTag = "DressUp";

constexpr const char* kLayout = "DressUp.csb";
constexpr const char* kFrameLayout = "snapShot_0.csb";
constexpr const char* kCoverImage = "black.png";
constexpr const char* kHomeImage = "home.png";
constexpr const char* kCaptureImage = "capture.png";
constexpr const char* kCelebrationFile = "particles/DressUpEnd.plist";
constexpr const char* kSweepFile = "particles/moveParticle.plist";
constexpr const char* kCapBurstFile = "particles/expN2.plist";

const std::string kStartSound = "sounds/dressUpstart.mp3";
const std::string kSelectionSound = "sounds/selection.mp3";
const std::string kSaveSound = "sounds/save.mp3";
const std::string kInBetweenCamera = "sounds/Camera.mp3";
const std::string kFinalCamera = "sounds/camera.mp3";
const std::string kCompletionSound = "sounds/completion.mp3";

// The wardrobe's timeline, the girl's and the frame's.
constexpr const char* kButtonsIn = "btnIn";
constexpr const char* kButtonsBlink = "blink";
constexpr const char* kBreathing = "Breathing";
constexpr const char* kFaceMove = "faceMove";
constexpr const char* kLens = "lens";
constexpr const char* kEnjoy = "enjoy";
constexpr const char* kFrameIn = "snap";
constexpr const char* kFrameOut = "snapOut";

// What the girl does when a garment of each category lands: the emitter (an index into
// rewardEmitters), her animation and her voice.
struct Reaction {
    int emitter;
    const char* animation;
    const char* sound;
};
constexpr Reaction kReactions[] = {{0, "face", "sounds/Fab.mp3"},
                                   {1, "lens", "sounds/perfect.mp3"},
                                   {2, "faceMove", "sounds/like.mp3"},
                                   {3, "faceMove", "sounds/owsam.mp3"},
                                   {3, "faceMove", "sounds/owsam.mp3"}};

// "selecChar" 1..5 to the layout child and the girl's own wardrobe file.
struct Girl {
    const char* child;
    const char* file;
};
constexpr Girl kGirls[] = {{"char2", "char2_DressUp.csb"},
                           {"char1", "char1_DressUp.csb"},
                           {"char5", "char5_DressUp.csb"},
                           {"char4", "char4_DressUp.csb"},
                           {"char3", "char3_DressUp.csb"}};
constexpr int kDefaultGirl = 3;
// The one girl whose earrings hang from her face rather than her hair.
constexpr const char* kEarringsOnFace = "char4";

// What the makeup table stored, and where each piece goes.
constexpr const char* kMakeupKeys[] = {"MakeUpThing0", "MakeUpThing1", "MakeUpThing2", "MakeUpThing3",
                                       "MakeUpThing4"};
constexpr const char* kMakeupFolders[] = {"MakeUp/1/", "MakeUp/2/", "MakeUp/3/", "MakeUp/4/", "MakeUp/5/"};

// Timings after the entering transition.
constexpr float kButtonsInDelay = 1;
constexpr float kButtonsInLength = 3;
constexpr float kFrameGateDelay = 3.5f;
constexpr float kFailedGateDelay = 0.2f;

const cove::Vec2 kCentre{320, 480};
const cove::Vec2 kCaptureButton{58.18f, 686.7f};
const cove::Vec2 kHomeButton{58.18f, 782.81f};
const cove::Vec2 kSoundButton{576.37f, 76};
const cove::Vec2 kRewardPlace{310, 560};
const cove::Vec2 kSweepBParked{-49.01f, 261.58f};
const cove::Vec2 kSweepAParked{1004, 231};
const cove::Vec2 kSweepBPath[] = {{415.79f, 547}, {729.4f, 245.55f}, {912.24f, 519.82f}, {1084.74f, 523.27f}};
const cove::Vec2 kSweepAPath[] = {{649, 539}, {378, 218}, {47, 479}, {-64, 359}};
constexpr float kSweepBRest = 8, kSweepARest = 10;
constexpr float kSubmitDrop = 60;
constexpr int kButtonZ = 1, kFrameZ = 3, kEffectZ = 6, kCelebrationZ = 12, kCoverZ = 20;

const cove::PhysicsMaterial kEdgeMaterial{0.1f, 0.5f, 0.5f};
constexpr float kEdgeBorder = 3;

cove::Node* walk(cove::Node* from, std::initializer_list<const char*> names) {
    for (const char* name : names) from = from ? from->child(name) : nullptr;
    return from;
}
cove::Sprite* spriteAt(cove::Node* from, std::initializer_list<const char*> names) {
    return dynamic_cast<cove::Sprite*>(walk(from, names));
}
bool holds(const cove::Node* n, cove::Vec2 p) { return n && n->boundingBox().contains(p); }
// For nodes that do not sit in the layer's space: the world point taken into the node's parent.
bool holdsWorld(const cove::Node* n, cove::Vec2 world) {
    return n && n->parent() && n->boundingBox().contains(n->parent()->toNodeSpace(world));
}
void show(cove::Node* n, bool visible) {
    if (n) n->setVisible(visible);
}
void restart(cove::Emitter* e) {
    if (e) e->restart();
}
// A layout emitter taken out of the layout onto the layer, stopped.
cove::Emitter* ontoLayer(cove::Node* layer, cove::Emitter* e, cove::Vec2 at) {
    if (!e) return nullptr;
    e->setPosition(at);
    layer->addChild(e, kEffectZ);
    e->stop();
    return e;
}
}  // namespace

cove::Scene* GamePlaySceneDressUp::createScene() {
    cove::Scene* scene = cove::Scene::createWithPhysics();
    if (auto* layer = create(scene->physicsWorld())) scene->addChild(layer);
    return scene;
}

GamePlaySceneDressUp* GamePlaySceneDressUp::create(cove::PhysicsWorld* world) {
    return cove::createNode<GamePlaySceneDressUp>(world);
}

void GamePlaySceneDressUp::setPhyWorld(cove::PhysicsWorld* world) {
    physicsWorld = world;
    cove::Node* edges = cove::Node::create();
    edges->setPhysicsBody(cove::PhysicsBody::createEdgeBox(cove::kDesignSize, kEdgeMaterial, kEdgeBorder));
    edges->setPosition(cove::kDesignSize.width / 2, cove::kDesignSize.height / 2);
    addChild(edges);
}

bool GamePlaySceneDressUp::init() {
    if (!cove::Layer::init()) return false;
    if (auto* textures = runtime().services().textures) textures->clear();
    tray.trayLocked = false;

    setPhyWorld(world_);
    auto* contacts = cove::ContactHandler::create();
    contacts->onBegin = [this](cove::Contact& c) { return onContactBegin(c); };
    contacts->onPreSolve = [this](cove::Contact& c) { return onContactPreSolve(c); };
    contacts->onPostSolve = [this](cove::Contact& c) { onContactPostSolve(c); };
    runtime().input().addForNode(contacts, this);
    listenToTilt(this);
    listenToTouches(this);

    cove::Sprite* cover = cove::Sprite::create(kCoverImage);
    cover->setAnchor({0, 0});
    cover->setScale(9.8f, 10);
    cover->setPosition(0, 960);
    addChild(cover, kCoverZ);

    for (bool& on : tray.categoryButtonEnabled) on = false;
    tray.gridOpen = tray.itemChosen = false;
    tray.currentRow = tray.currentCategory = tray.selectedItem = 0;

    layoutRoot = cove::loadLayout(kLayout);
    addChild(layoutRoot, 0);
    layoutTimeline = cove::loadTimeline(kLayout);
    layoutRoot->runAction(layoutTimeline);
    layoutTimeline->gotoFrameAndPause(0);

    int chosen = settings().getInt("selecChar", kDefaultGirl);
    // Anything but 1..5 shows the default girl rather than none.
    const Girl& girl = kGirls[(chosen >= 1 && chosen <= 5 ? chosen : kDefaultGirl) - 1];
    girlNode = layoutChild(layoutRoot, girl.child);
    girlFaceTimeline = cove::loadTimeline(girl.file);
    girlNode->runAction(girlFaceTimeline);
    girlFaceTimeline->gotoFrameAndPause(0);
    girlBreathTimeline = cove::loadTimeline(girl.file);
    girlNode->runAction(girlBreathTimeline);
    girlBreathTimeline->gotoFrameAndPause(0);
    girlBreathTimeline->play(kBreathing, true);
    girlNode->setVisible(true);
    bool onFace = std::string(girl.child) == kEarringsOnFace;
    earRing1Sprite = onFace ? spriteAt(girlNode, {"centerBone", "faceBone", "earRing1"})
                            : spriteAt(girlNode, {"centerBone", "faceBone", "hairBone", "earRing1"});
    earRing2Sprite = onFace ? spriteAt(girlNode, {"centerBone", "faceBone", "earRing2"})
                            : spriteAt(girlNode, {"centerBone", "faceBone", "hairBone", "earRing2"});
    show(earRing1Sprite, true);
    show(earRing2Sprite, true);

    dressSprite = spriteAt(girlNode, {"centerBone", "dressBone", "dress"});
    capSprite = spriteAt(girlNode, {"centerBone", "faceBone", "hairBone", "cap"});
    purseSprite = spriteAt(girlNode, {"centerBone", "purse"});
    shoesSprite = spriteAt(girlNode, {"centerBone", "shoeBone", "shoes"});
    glassesSprite = spriteAt(girlNode, {"centerBone", "faceBone", "lipsBone", "glasses"});
    if (!dressSprite || !capSprite || !purseSprite || !shoesSprite || !glassesSprite)
        COVE_WARN(kTag, "%s lacks a part the wardrobe dresses", girl.file);

    lipsSprite = spriteAt(girlNode, {"centerBone", "faceBone", "lipsBone", "lips"});
    show(lipsSprite, true);
    eyeShadeSprite = spriteAt(girlNode, {"centerBone", "faceBone", "eyeShade"});
    if (eyeShadeSprite) eyeShadeSprite->setOpacity(255);
    faceShadeSprite = spriteAt(girlNode, {"centerBone", "faceBone", "faceShade"});
    if (faceShadeSprite) faceShadeSprite->setOpacity(255);
    necklaceSprite = spriteAt(girlNode, {"centerBone", "dressBone", "neckless"});
    show(necklaceSprite, true);

    // The makeup table's choices: 0 keeps the layout's own picture; a key it never wrote reads 1.
    cove::Sprite* const made[][2] = {{lipsSprite, nullptr},
                                     {eyeShadeSprite, nullptr},
                                     {faceShadeSprite, nullptr},
                                     {necklaceSprite, nullptr},
                                     {earRing1Sprite, earRing2Sprite}};
    for (int i = 0; i < 5; ++i) {
        int v = settings().getInt(kMakeupKeys[i], 1);
        if (v == 0) continue;
        std::string image = kMakeupFolders[i] + std::to_string(v) + ".png";
        for (cove::Sprite* part : made[i])
            if (part) part->setImage(image);
    }

    hairSprite = spriteAt(girlNode, {"centerBone", "faceBone", "hairBone", "hair1"});
    int style = settings().getInt("hair1Style", 1);
    if (style >= 1 && style <= 6 && hairSprite) {
        int colour = settings().getInt("hair1Change", 1);
        hairSprite->setImage("hairsChange/" + std::to_string(style) + "/" + std::to_string(colour) + ".png");
    }

    submitButton = layoutChild(layoutRoot, "submit");
    submitButton->setPosition(submitButton->position().x, submitButton->position().y - kSubmitDrop);

    tray.categoryTargets[0] = dressSprite;
    tray.categoryTargets[1] = capSprite;
    tray.categoryTargets[2] = purseSprite;
    tray.categoryTargets[3] = shoesSprite;
    tray.categoryTargets[4] = glassesSprite;
    ItemTrayDef def;
    def.folders = {"DressUp/1/", "DressUp/2/", "DressUp/3/", "DressUp/4/", "DressUp/5/"};
    def.slots = {{{73.9f, 470.05f},
                  {73.9f, 292.49f},
                  {73.9f, 114.21f},
                  {198.82f, 470.05f},
                  {198.82f, 292.49f},
                  {198.82f, 114.21f}}};
    def.gridOpen = {135.59f, 281};
    def.gridClosed = {-168.25f, 281};
    def.sweepTail = [this] {
        using namespace cove::act;
        return sequence({wait(0.1f), call([this] { girlFaceTimeline->play(kEnjoy, false); }), wait(2.3f)});
    };
    tray.onLanded = [this](int category, int) { arrived(category); };
    tray.build(def, layoutRoot, this, this);
    for (bool& done : categoryDone) done = false;

    LoadButton();
    tray.sweepEmitterB = sweepEmitterB;
    tray.celebrationEmitter = celebrationEmitter;
    return true;
}

void GamePlaySceneDressUp::LoadButton() {
    captureButton = cove::Sprite::create(kCaptureImage);
    captureButton->setName("capture");
    captureButton->setPosition(kCaptureButton);
    addChild(captureButton, kButtonZ);
    homeButton = cove::Sprite::create(kHomeImage);
    homeButton->setName("home");
    homeButton->setPosition(kHomeButton);
    addChild(homeButton, kButtonZ);
    addSoundButton(kSoundButton, this);

    celebrationEmitter = cove::Emitter::create(kCelebrationFile);
    celebrationEmitter->setPosition(kCentre);
    addChild(celebrationEmitter, kCelebrationZ);
    celebrationEmitter->stop();
    sweepEmitterA = cove::Emitter::create(kSweepFile);
    sweepEmitterA->setPosition(kCentre);
    addChild(sweepEmitterA, kEffectZ);
    sweepEmitterA->stop();
    sweepEmitterB = cove::Emitter::create(kSweepFile);
    sweepEmitterB->setPosition(480, 320);
    addChild(sweepEmitterB, kEffectZ);
    sweepEmitterB->stop();

    cove::Emitter* shoesAndGlasses = ontoLayer(this, layoutEmitter(layoutRoot, "p5"), kRewardPlace);
    cove::Emitter* cap = ontoLayer(this, cove::Emitter::create(kCapBurstFile), kRewardPlace);
    cove::Emitter* purse = ontoLayer(this, layoutEmitter(layoutRoot, "p2"), kRewardPlace);
    cove::Emitter* dress = ontoLayer(this, layoutEmitter(layoutRoot, "p3"), kCentre);
    rewardEmitters[0] = dress;
    rewardEmitters[1] = cap;
    rewardEmitters[2] = purse;
    rewardEmitters[3] = shoesAndGlasses;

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
}

void GamePlaySceneDressUp::onEntered() {
    loadInterAd(this, nullptr);
    exitDialog = addExitDialog(this);
    submitEnabled = false;
    cove::Layer::onEntered();
}

void GamePlaySceneDressUp::onTransitionFinished() {
    cove::Layer::onTransitionFinished();
    playEffect(kStartSound, false);
    using namespace cove::act;
    runAction(sequence({wait(kButtonsInDelay), call([this] {
                            layoutTimeline->play(kButtonsIn, false);
                            girlFaceTimeline->play(kFaceMove, false);
                        }),
                        wait(kButtonsInLength), call([this] {
                            layoutTimeline->play(kButtonsBlink, true);
                            tray.enableButtons();
                        })}));
    runAction(forever(sequence({wait(2), call([this] { girlFaceTimeline->play(kLens, true); }), wait(4)})));
    sweepEmitterB->setPosition(kSweepBParked);
    sweepEmitterA->setPosition(kSweepAParked);
    sweepForever(sweepEmitterB, kSweepBPath, kSweepBParked, kSweepBRest);
    sweepForever(sweepEmitterA, kSweepAPath, kSweepAParked, kSweepARest);
}

void GamePlaySceneDressUp::leave() {
    runtime().input().removeAll();
    // Made only now, so the listeners the menu registers survive the removal above.
    runWithInterScene(MainMenu::createScene());
}

bool GamePlaySceneDressUp::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    cove::Vec2 world = toWorldSpace(p);
    if (tray.trayLocked) return false;

    if (holds(homeButton, p)) {
        disableSceneTouch();
        stopAllActions();
        stopAllEffect();
        playEffect(kSelectionSound, false);
        settings().setInt("HandPointerPosition", 1);
        leave();
    }
    if (holdsWorld(saveButton, world)) {
        closeFrame(false);
        return false;
    }
    if (holdsWorld(crossButton, world)) {
        closeFrame(true);
        return false;
    }
    if (submitEnabled && holds(submitButton, p)) {
        takeFinalPhoto();
        return false;
    }
    if (tray.itemChosen && holds(captureButton, p)) takeInBetweenPhoto();
    if (tray.pressCategory(p)) return false;
    if (tray.gridOpen) tray.pick(p);
    return true;
}

void GamePlaySceneDressUp::onTouchMoved(cove::Touch&) {}
void GamePlaySceneDressUp::onTouchEnded(cove::Touch&) {}
void GamePlaySceneDressUp::onTouchCancelled(cove::Touch&) {}

void GamePlaySceneDressUp::arrived(int category) {
    // The category that flew, not the one open now: a press during the flight must not mark a
    // category done that has nothing on.
    const Reaction& r = kReactions[category];
    restart(rewardEmitters[r.emitter]);
    categoryDone[category] = true;
    girlFaceTimeline->play(r.animation, false);
    playEffect(r.sound, false);

    for (bool done : categoryDone)
        if (!done) return;
    submitEnabled = true;
    // One pulse, however many garments land after the outfit is complete.
    if (!submitPulsing_) scaleUpDown(submitButton, 0.3f, 1.1f, 1);
    submitPulsing_ = true;
}

void GamePlaySceneDressUp::takeInBetweenPhoto() {
    PhotoShoot shoot{{kInBetweenCamera},
                     {tray.categoryButtons[0], tray.categoryButtons[1], tray.categoryButtons[2], tray.categoryButtons[3],
                      tray.categoryButtons[4], homeButton, captureButton, submitButton}};
    takePhoto(*this, *this, shoot, true, [this](bool ok, const std::string& path) { onScreenShot(ok, path); });
    show(tray.itemGrid, false);
}

void GamePlaySceneDressUp::onScreenShot(bool succeeded, const std::string&) {
    photoTaken(*this, succeeded,
               {tray.categoryButtons[0], tray.categoryButtons[1], tray.categoryButtons[2], tray.categoryButtons[3],
                tray.categoryButtons[4], homeButton, captureButton, submitButton, tray.itemGrid});
}

void GamePlaySceneDressUp::takeFinalPhoto() {
    celebrationEmitter->stop();
    PhotoShoot shoot{{kFinalCamera, kCompletionSound},
                     {tray.categoryButtons[0], tray.categoryButtons[1], tray.categoryButtons[2], tray.categoryButtons[3],
                      tray.categoryButtons[4], submitButton, captureButton, homeButton}};
    takePhoto(*this, *this, shoot, true, [this](bool ok, const std::string& path) { onScreenShot1(ok, path); });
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
    runAction(sequence({wait(kFrameGateDelay), call([this] { enableSceneTouch(); })}));
    // The file just written; the texture cache reloads a name whose file has changed since.
    if (snapshotPicture) snapshotPicture->setImage(runtime().services().writableDir + kPhotoFile);
}

void GamePlaySceneDressUp::showButtons() {
    for (cove::Node* b : tray.categoryButtons) show(b, true);
    show(homeButton, true);
    show(captureButton, true);
    show(submitButton, true);
    showSoundBtn();
}

void GamePlaySceneDressUp::closeFrame(bool cross) {
    if (cross) {
        using namespace cove::act;
        crossButton->runAction(together({sequence({scaleTo(0.2f, 1.0f), scaleTo(0.2f, 1.2f)}),
                                         sequence({tintTo(0.2f, {190, 190, 190}), tintTo(0.2f, {255, 255, 255})})}));
    }
    showButtons();
    if (!cross) playEffect(kSaveSound, false);
    snapshotTimeline->play(kFrameOut, false);
}

bool GamePlaySceneDressUp::onContactBegin(cove::Contact&) { return false; }
bool GamePlaySceneDressUp::onContactPreSolve(cove::Contact&) { return false; }
void GamePlaySceneDressUp::onContactPostSolve(cove::Contact&) {}
void GamePlaySceneDressUp::onAcceleration(const cove::Acceleration&) {}

}  // namespace velvet
