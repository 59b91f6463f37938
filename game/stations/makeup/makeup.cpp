#include "game/stations/makeup/makeup.h"

#include <cstdint>
#include <cstdlib>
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
#include "game/stations/dressup/dress_up.h"
#include "game/stations/photo.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_tool.h"
#include "game/stations/tray_station.h"

namespace velvet {

namespace {
constexpr const char* kTag = "MakeUp";

constexpr const char* kLayout = "MakeUp.csb";
constexpr const char* kTrayTimeline = "MakeUpButtonBg.csb";
constexpr const char* kHandImage = "hand-XS.png";

const std::string kStartSound = "sounds/dressUpstart.mp3";
const std::string kRubbingSound = "sounds/rubbing.mp3";
const std::string kCompletionSound = "sounds/completion.mp3";
const std::string kCameraSound = "sounds/camera.mp3";
constexpr const char* kPickPrefix = "sounds/dressUp/";
constexpr int kPickSounds = 5;

// The station's timeline, the tray's and the girl's.
constexpr const char* kCurtain = "CurtinAni";
constexpr const char* kTrayIn = "btnIn";
constexpr const char* kTrayBlink = "blink";
constexpr const char* kLens = "lens";
constexpr const char* kBlushDance = "dance0";
constexpr const char* kEyeShadeDance = "dance2";
// What the girl does when an item of each category lands (the necklace: nothing).
constexpr const char* kArrivalDances[] = {"dance0", "dance1", "dance2", nullptr, "dance1"};

constexpr const char* kGirlFileSuffix = "_MakeUp.csb";
// Row 3's file is the one written with a capital C.
constexpr const char* kRowThreeChild = "char5";
constexpr const char* kRowThreeFile = "Char5_MakeUp.csb";

constexpr const char* kKeys[] = {"MakeUpThing0", "MakeUpThing1", "MakeUpThing2", "MakeUpThing3", "MakeUpThing4"};
constexpr int kEyeShade = 1, kBlush = 2, kEarrings = 4;
constexpr const char* kEarringFolder = "MakeUp/5/";
constexpr const char* kBrushFolder = "MakeUp/brush/";
constexpr const char* kApplicatorFolder = "MakeUp/lipstickes/";

// Timings after the entering transition.
constexpr float kCurtainDelay = 3;
constexpr float kTrayInLength = 2.3333f;

// How far each shade is rubbed: counted moves raise it by one up to the threshold; the next
// counted move finishes it at its final opacity.
constexpr int kRubPace = 40;
constexpr std::uint8_t kBlushThreshold = 190, kBlushDone = 200;
constexpr std::uint8_t kEyeShadeThreshold = 240, kEyeShadeDone = 255;
constexpr float kReleaseLock = 0.3f;
constexpr float kBlushReturn = 0.3f, kEyeShadeReturn = 0.5f;

const cove::Vec2 kCentre{320, 480};
const cove::Vec2 kBrushRest{208.14f, 368.13f};
const cove::Vec2 kApplicatorRest{196.46f, 413.13f};
const cove::Vec2 kHintPlace{398.82f, 727.79f};
const cove::Vec2 kBrushHint{383.05f, 639.91f};
constexpr float kNextDrop = 70;
constexpr int kCelebrationZ = 5, kSweepZ = 6;

void setImage(cove::Node* n, const std::string& file) {
    if (auto* s = dynamic_cast<cove::Sprite*>(n)) s->setImage(file);
}
std::string numbered(const char* folder, int n) { return folder + std::to_string(n) + ".png"; }

}  // namespace

cove::Scene* GamePlayScenceMakeUp::createScene() { return createPhysicsStationScene<GamePlayScenceMakeUp>(); }

GamePlayScenceMakeUp* GamePlayScenceMakeUp::create(cove::PhysicsWorld* world) {
    return cove::createNode<GamePlayScenceMakeUp>(world);
}

bool GamePlayScenceMakeUp::init() {
    if (!cove::Layer::init()) return false;
    for (const char* key : kKeys) settings().setInt(key, 0);

    setup_.build(*this, {.layout = kLayout,
                         .girlFileSuffix = kGirlFileSuffix,
                         .girlFileException = {kRowThreeChild, kRowThreeFile},
                         .physicsWorld = world_,
                         .layoutCentred = true,
                         .nextChild = "next",
                         .nextDrop = kNextDrop,
                         .built = joinPieces({trayStationButtons(),
                                              {SetupPiece::hint(kHandImage, kHintPlace, -5, 0.5f)},
                                              trayStationEmitters(kCelebrationZ)}),
                         .entered = {SetupPiece::layoutEmitter("p2", kCentre, kSweepZ),
                                     SetupPiece::layoutEmitter("p3", kCentre, kSweepZ),
                                     SetupPiece::layoutEmitter("p4", kCentre, kSweepZ),
                                     SetupPiece::layoutEmitter("p5", kCentre, kSweepZ)},
                         .lensLooped = true});
    cove::Node* layoutRoot = setup_.layoutRoot();
    cove::Node* girlNode = setup_.girlNode();
    const StationGirl& girl = setup_.girl();

    lipstickTool = layoutChild(layoutRoot, "lipstick");
    lipstickTarget = layoutChild(layoutRoot, "lipstickdummy");
    brushTool = layoutChild(layoutRoot, "chickbrush");
    brushTarget = layoutChild(layoutRoot, "chickbrushdummy");
    lipstickStageOn = lipstickDragging = brushStageOn = brushDragging = false;
    lipstickContacts = brushContacts = 0;

    findEarrings(girlNode, girl.child, earRing1Sprite, earRing2Sprite);
    if (!earRing1Sprite || !earRing2Sprite) COVE_WARN(kTag, "%s lacks an earring", girl.file.c_str());

    hairSprite = boneSprite(girlNode, {"centerBone", "faceBone", "hairBone", "hair1"});
    restoreSalonHair(hairSprite);

    lipsSprite = boneSprite(girlNode, {"centerBone", "faceBone", "lipsBone", "lips"});
    eyeShadeSprite = boneSprite(girlNode, {"centerBone", "faceBone", "eyeShade"});
    faceShadeSprite = boneSprite(girlNode, {"centerBone", "faceBone", "faceShade"});
    necklaceSprite = boneSprite(girlNode, {"centerBone", "dressBone", "neckless"});
    if (!lipsSprite || !eyeShadeSprite || !faceShadeSprite || !necklaceSprite)
        COVE_WARN(kTag, "%s lacks a part the tray dresses", girl.file.c_str());

    trayPanel = layoutChild(layoutRoot, "buttonBg");
    trayTimeline = cove::loadTimeline(kTrayTimeline);
    trayPanel->runAction(trayTimeline);
    trayTimeline->gotoFrameAndPause(0);
    tray.categoryTargets[0] = lipsSprite;
    tray.categoryTargets[1] = eyeShadeSprite;
    tray.categoryTargets[2] = faceShadeSprite;
    tray.categoryTargets[3] = necklaceSprite;
    tray.categoryTargets[4] = earRing1Sprite;
    tray.onCategoryOpened = [this](int) {
        showNode(setup_.hintHand(), false);
        showNode(brushTool, false);
        showNode(lipstickTool, false);
        brushStageOn = lipstickStageOn = false;
        brushTool->setPosition(kBrushRest);
        lipstickTool->setPosition(kApplicatorRest);
    };
    tray.onLanded = [this](int category, int item) { arrived(category, item); };
    tray.build(ItemTrayDef{}, trayPanel, this, this);
    tray.sweepEmitterB = setup_.emitter("sweepB");
    tray.celebrationEmitter = setup_.emitter("celebration");
    return true;
}

void GamePlayScenceMakeUp::onEntered() {
    setup_.enter();
    cove::Layer::onEntered();
}

void GamePlayScenceMakeUp::onTransitionFinished() {
    cove::Layer::onTransitionFinished();
    playEffect(kStartSound, false);
    using namespace cove::act;
    runAction(sequence({wait(kCurtainDelay), call([this] {
                            setup_.layoutTimeline()->play(kCurtain, true);
                            trayTimeline->play(kTrayIn, false);
                        }),
                        wait(kTrayInLength), call([this] {
                            trayTimeline->play(kTrayBlink, true);
                            tray.enableButtons();
                        })}));
    setup_.begin();
}

void GamePlayScenceMakeUp::leave(cove::Scene* (*next)()) {
    runtime().input().removeAll();
    // Made only now, so the listeners the next scene registers survive the removal above; this
    // one is held as a picture first, so its textures are gone before the next decodes its own.
    runtime().freezeRunningScene();
    runWithInterScene(next());
}

bool GamePlayScenceMakeUp::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    if (tray.trayLocked) return false;

    if (toolHit(setup_.homeButton(), p)) {
        disableSceneTouch();
        settings().setInt("HandPointerPosition", 2);
        leaveStation(*this, *this, &MainMenu::createScene);
    }
    if (toolHit(setup_.nextButton(), p)) {
        stopAllEffect();
        disableSceneTouch();
        leave(&GamePlaySceneDressUp::createScene);
    }
    if (tray.itemChosen && toolHit(setup_.captureButton(), p)) photo();
    if (tray.pressCategory(p)) return false;
    if (tray.gridOpen && tray.pick(p)) prepareTool();

    if (brushStageOn && toolHit(brushTool, p)) {
        brushTool->stopAllActions();
        reSetNode(brushTool);
        setup_.hintHand()->setPosition(kBrushHint);
        setup_.hintHand()->setVisible(true);
        brushDragging = true;
        return true;
    }
    if (lipstickStageOn && toolHit(lipstickTool, p)) {
        lipstickTool->stopAllActions();
        setup_.hintHand()->setVisible(true);
        reSetNode(lipstickTool);
        lipstickDragging = true;
        return true;
    }
    return true;
}

void GamePlayScenceMakeUp::prepareTool() {
    int n = tray.selectedItem + 1;
    bool blush = tray.currentCategory == kBlush;
    if (!blush && tray.currentCategory != kEyeShade) return;
    if (blush) gridFunOut();
    cove::Node* tool = blush ? brushTool : lipstickTool;
    (blush ? brushContacts : lipstickContacts) = 0;
    setImage(tool, numbered(blush ? kBrushFolder : kApplicatorFolder, n));
    tool->setVisible(true);
    if (cove::Sprite* shade = blush ? faceShadeSprite : eyeShadeSprite) {
        shade->setOpacity(0);
        shade->setImage(numbered(tray.categoryFolders[tray.currentCategory].c_str(), n));
    }
    scaleUpDown(tool, 0.3f, 1.1f, 1);
    (blush ? brushStageOn : lipstickStageOn) = true;
}

void GamePlayScenceMakeUp::onTouchMoved(cove::Touch& touch) {
    cove::Vec2 p = toNodeSpace(touch.location);
    // Every move with the tool over its target counts, however short.
    if (brushDragging &&
        carryTool(*this, {brushTool, brushTarget, &kRubbingSound, kRubPace, nullptr}, p, brushContacts))
        rub(true);
    if (lipstickDragging &&
        carryTool(*this, {lipstickTool, lipstickTarget, &kRubbingSound, kRubPace, nullptr}, p, lipstickContacts))
        rub(false);
}

void GamePlayScenceMakeUp::rub(bool brush) {
    setup_.hintHand()->setVisible(false);
    cove::Sprite* shade = brush ? faceShadeSprite : eyeShadeSprite;
    if (opacityOf(shade) < (brush ? kBlushThreshold : kEyeShadeThreshold)) {
        stepOpacity(shade, +1);
        return;
    }

    finishTool(*this, nullptr, brush ? brushContacts : lipstickContacts, brush ? brushStageOn : lipstickStageOn,
               brush ? brushDragging : lipstickDragging);
    if (shade) shade->setOpacity(brush ? kBlushDone : kEyeShadeDone);
    cove::Node* tool = brush ? brushTool : lipstickTool;
    tool->setVisible(false);
    playEffect(kPickPrefix + std::to_string(std::rand() % kPickSounds) + ".mp3", false);
    flyBack(tool, brush ? kBrushRest : kApplicatorRest, brush ? kBlushReturn : kEyeShadeReturn);
    restartEmitter(setup_.emitter(brush ? "p4" : "p3"));
    setup_.girlTimeline()->play(brush ? kBlushDance : kEyeShadeDance, false);
}

void GamePlayScenceMakeUp::releaseTool(bool brush) {
    cove::Node* tool = brush ? brushTool : lipstickTool;
    setup_.hintHand()->setVisible(false);
    tray.trayLocked = true;
    (brush ? brushDragging : lipstickDragging) = false;
    flyBack(tool, brush ? kBrushRest : kApplicatorRest, kReleaseLock);
    using namespace cove::act;
    runAction(sequence({wait(kReleaseLock), call([this, tool] {
                            tray.trayLocked = false;
                            scaleUpDown(tool, 0.3f, 1.1f, 1);
                        })}));
}

void GamePlayScenceMakeUp::onTouchEnded(cove::Touch&) {
    if (brushDragging) releaseTool(true);
    if (lipstickDragging) releaseTool(false);
}

void GamePlayScenceMakeUp::onTouchCancelled(cove::Touch& touch) { onTouchEnded(touch); }

void GamePlayScenceMakeUp::arrived(int category, int item) {
    if (const char* dance = kArrivalDances[category]) setup_.girlTimeline()->play(dance, false);
    settings().setInt(kKeys[category], item + 1);
    if (category == kEarrings && earRing2Sprite) {
        earRing2Sprite->setImage(numbered(kEarringFolder, item + 1));
        earRing2Sprite->setVisible(true);
    }
}

void GamePlayScenceMakeUp::photo() {
    velvet::takePhoto(*this, *this,
                      {{kCameraSound, kCompletionSound},
                       {setup_.homeButton(), setup_.captureButton(), setup_.nextButton(), tray.itemGrid, trayPanel}},
                      true, [this](bool ok, const std::string& path) { onScreenShot(ok, path); });
}

void GamePlayScenceMakeUp::onScreenShot(bool succeeded, const std::string&) {
    cove::Node* const* b = tray.categoryButtons;
    photoTaken(*this, succeeded,
               {b[0], b[1], b[2], b[3], b[4], setup_.homeButton(), setup_.captureButton(), setup_.nextButton(),
                trayPanel, tray.itemGrid});
}

}  // namespace velvet
