#include "game/stations/makeup/makeup.h"

#include <cstdint>
#include <string>

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/render/texture_cache.h"
#include "game/app/layout_lookup.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/photo.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_sounds.h"
#include "game/stations/station_tool.h"
#include "game/stations/tray_station.h"

namespace velvet {

namespace {
constexpr const char* kTag = "MakeUp";

// What the girl does when an item of each category lands (the necklace: nothing).
constexpr const char* kArrivalDances[] = {"dance0", "dance1", "dance2", nullptr, "dance1"};

constexpr int kEyeShade = 1, kBlush = 2, kEarrings = 4;

const cove::Vec2 kBrushHint{383.05f, 639.91f};
constexpr int kCelebrationZ = 5;

}  // namespace

// The blush reaches 190 after 190 contacts and the eye shade 240 after 240; the next one finishes.
const std::vector<ShadeTool> GamePlayScenceMakeUp::kShadeTools = {
    {.name = "brush",
     .category = kBlush,
     .tool = "chickbrush",
     .target = "chickbrushdummy",
     .images = "MakeUp/brush/",
     .rest = {208.14f, 368.13f},
     .contacts = 191,
     .pace = 40,
     .finalOpacity = 200,
     .homeFlight = 0.3f,
     .burst = "p4",
     .dance = "dance0",
     .hintAt = &kBrushHint,
     .closesGrid = true},
    {.name = "applicator",
     .category = kEyeShade,
     .tool = "lipstick",
     .target = "lipstickdummy",
     .images = "MakeUp/lipstickes/",
     .rest = {196.46f, 413.13f},
     .contacts = 241,
     .pace = 40,
     .finalOpacity = 255,
     .homeFlight = 0.5f,
     .burst = "p3",
     .dance = "dance2",
     .hintAt = nullptr,
     .closesGrid = false},
};

cove::Scene* GamePlayScenceMakeUp::createScene() { return createPhysicsStationScene<GamePlayScenceMakeUp>(); }

bool GamePlayScenceMakeUp::init() {
    if (!cove::Layer::init()) return false;
    for (const char* key : kMakeupKeys) settings().setInt(key, 0);

    // Row 3's file is the one written with a capital C.
    setup_.build(*this, traySetup(world_,
                                  {.layout = "MakeUp.csb",
                                   .girlFileSuffix = "_MakeUp.csb",
                                   .girlFileException = {"char5", "Char5_MakeUp.csb"},
                                   .layoutCentred = true,
                                   .nextChild = "next",
                                   .nextDrop = 70,
                                   .built = joinPieces({trayStationButtons(),
                                                        {SetupPiece::hint("hand-XS.png", {398.82f, 727.79f}, -5, 0.5f)},
                                                        trayStationEmitters(kCelebrationZ)}),
                                   .entered = {SetupPiece::layoutEmitter("p2"), SetupPiece::layoutEmitter("p3"),
                                               SetupPiece::layoutEmitter("p4"), SetupPiece::layoutEmitter("p5")},
                                   // The curtain and the tray come in; the category buttons answer once it blinks.
                                   .entry = {{.after = 3,
                                              .then =
                                                  [this] {
                                                      setup_.layoutTimeline()->play("CurtinAni", true);
                                                      trayTimeline->play("btnIn", false);
                                                  }},
                                             {.after = 2.3333f, .then = [this] {
                                                  trayTimeline->play("blink", true);
                                                  tray.enableButtons();
                                              }}}}));
    cove::Node* layoutRoot = setup_.layoutRoot();
    cove::Node* girlNode = setup_.girlNode();
    const StationGirl& girl = setup_.girl();

    parts = findMakeupParts(girlNode, girl.child, kTag);
    restoreSalonHair(parts.hairSprite);

    trayPanel = layoutChild(layoutRoot, "buttonBg");
    trayTimeline = cove::loadTimeline("MakeUpButtonBg.csb");
    trayPanel->runAction(trayTimeline);
    trayTimeline->gotoFrameAndPause(0);
    tray.build({.targets = {parts.lipsSprite, parts.eyeShadeSprite, parts.faceShadeSprite, parts.necklaceSprite,
                            parts.earRing1Sprite},
                .sweep = setup_.emitter("sweepB"),
                .celebration = setup_.emitter("celebration"),
                .onCategoryOpened =
                    [this](int) {
                        showNode(setup_.hintHand(), false);
                        shades_.park();
                    },
                .onLanded = [this](int category, int item) { arrived(category, item); }},
               trayPanel, this, this);
    shades_.bind(kShadeTools, layoutRoot, tray, setup_, *this, *this);
    return true;
}

bool GamePlayScenceMakeUp::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    if (tray.trayLocked) return false;

    if (toolHit(setup_.homeButton(), p)) {
        disableSceneTouch();
        settings().setInt("HandPointerPosition", 2);
        leaveStation(*this, *this, RoadStop::mainMenu);
    }
    if (toolHit(setup_.nextButton(), p)) {
        disableSceneTouch();
        runWithInterScene(RoadStop::dressUp);
    }
    if (tray.itemChosen && toolHit(setup_.captureButton(), p)) photo();
    if (tray.pressCategory(p)) return false;
    if (tray.gridOpen && tray.pick(p)) shades_.prepare();
    shades_.take(p);
    return true;
}

void GamePlayScenceMakeUp::onTouchMoved(cove::Touch& touch) { shades_.moved(toNodeSpace(touch.location)); }

void GamePlayScenceMakeUp::onTouchEnded(cove::Touch&) { shades_.ended(); }

cove::Node* GamePlayScenceMakeUp::nextUseful() const {
    for (int k : {kBrush, kApplicator})
        if (shades_[k].dragging) return nullptr;
    for (int k : {kBrush, kApplicator})
        if (shades_[k].stageOn) return shades_[k].tool;
    auto dressed = [this](int c) { return dressed_[c]; };
    if (cove::Node* inTray = nextInTray(tray, dressed)) return inTray;
    for (int c = 0; c < ItemTray::kCategories; ++c)
        if (!dressed(c)) return nullptr;
    return setup_.nextButton();
}

void GamePlayScenceMakeUp::arrived(int category, int item) {
    if (const char* dance = kArrivalDances[category]) setup_.girlTimeline()->play(dance, false);
    settings().setInt(kMakeupKeys[category], item + 1);
    dressed_[category] = true;
    if (category == kEarrings && parts.earRing2Sprite) {
        parts.earRing2Sprite->setImage("MakeUp/5/" + std::to_string(item + 1) + ".png");
        parts.earRing2Sprite->setVisible(true);
    }
}

void GamePlayScenceMakeUp::photo() {
    takePhoto(*this, *this,
              {.sounds = {sounds::kCamera, sounds::kCompletion},
               .hide = {setup_.homeButton(), setup_.captureButton(), setup_.nextButton(), tray.itemGrid, trayPanel,
                        idle_.hand()},
               .face = setup_.lensTimeline(),
               .quiet = emittersIn(*this),
               .camera = setup_.captureButton()},
              true, [this](bool ok, const std::string& path) { onScreenShot(ok, path); });
}

void GamePlayScenceMakeUp::onScreenShot(bool succeeded, const std::string&) {
    photoTaken(*this, succeeded,
               withCategoryButtons(
                   tray, {setup_.homeButton(), setup_.captureButton(), setup_.nextButton(), trayPanel, tray.itemGrid}));
}

}  // namespace velvet
