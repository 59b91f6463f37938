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
#include "game/menus/main_menu.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/dressup/dress_up.h"
#include "game/stations/photo.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_sounds.h"
#include "game/stations/station_tool.h"
#include "game/stations/tray_station.h"

namespace velvet {

namespace {
constexpr const char* kTag = "MakeUp";

constexpr const char* kTrayTimeline = "MakeUpButtonBg.csb";

// What the girl does when an item of each category lands (the necklace: nothing).
constexpr const char* kArrivalDances[] = {"dance0", "dance1", "dance2", nullptr, "dance1"};

constexpr int kEyeShade = 1, kBlush = 2, kEarrings = 4;
constexpr const char* kEarringFolder = "MakeUp/5/";

// A let-go tool glides home while the tray is locked.
constexpr float kReleaseLock = 0.3f;

const cove::Vec2 kBrushHint{383.05f, 639.91f};
constexpr int kCelebrationZ = 5;

void setImage(cove::Node* n, const std::string& file) {
    if (auto* s = dynamic_cast<cove::Sprite*>(n)) s->setImage(file);
}
std::string numbered(const char* folder, int n) { return folder + std::to_string(n) + ".png"; }

}  // namespace

// The blush reaches 190 after 190 contacts and the eye shade 240 after 240; the next one finishes.
const ShadeTool GamePlayScenceMakeUp::kShadeTools[2] = {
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
    setup_.build(*this, {.layout = "MakeUp.csb",
                         .girlFileSuffix = "_MakeUp.csb",
                         .girlFileException = {"char5", "Char5_MakeUp.csb"},
                         .physicsWorld = world_,
                         .layoutCentred = true,
                         .nextChild = "next",
                         .nextDrop = 70,
                         .built = joinPieces({trayStationButtons(),
                                              {SetupPiece::hint("hand-XS.png", {398.82f, 727.79f}, -5, 0.5f)},
                                              trayStationEmitters(kCelebrationZ)}),
                         .entered = {SetupPiece::layoutEmitter("p2"), SetupPiece::layoutEmitter("p3"),
                                     SetupPiece::layoutEmitter("p4"), SetupPiece::layoutEmitter("p5")},
                         .lensLooped = true,
                         .startSound = kTrayStationStartSound,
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
                                    }}}});
    cove::Node* layoutRoot = setup_.layoutRoot();
    cove::Node* girlNode = setup_.girlNode();
    const StationGirl& girl = setup_.girl();

    parts = findMakeupParts(girlNode, girl.child, kTag);
    restoreSalonHair(parts.hairSprite);

    trayPanel = layoutChild(layoutRoot, "buttonBg");
    trayTimeline = cove::loadTimeline(kTrayTimeline);
    trayPanel->runAction(trayTimeline);
    trayTimeline->gotoFrameAndPause(0);
    tray.build({.targets = {parts.lipsSprite, parts.eyeShadeSprite, parts.faceShadeSprite, parts.necklaceSprite,
                            parts.earRing1Sprite},
                .sweep = setup_.emitter("sweepB"),
                .celebration = setup_.emitter("celebration"),
                .onCategoryOpened =
                    [this](int) {
                        showNode(setup_.hintHand(), false);
                        for (ShadeStep& s : shadeSteps_) {
                            showNode(s.tool, false);
                            s.stageOn = false;
                            s.tool->setPosition(s.row->rest);
                        }
                    },
                .onLanded = [this](int category, int item) { arrived(category, item); }},
               trayPanel, this, this);
    for (int k = 0; k < 2; ++k) {
        const ShadeTool& row = kShadeTools[k];
        shadeSteps_[k] = {.row = &row,
                          .tool = layoutChild(layoutRoot, row.tool),
                          .target = layoutChild(layoutRoot, row.target),
                          .shade = tray.categoryTargets[row.category]};
    }
    return true;
}

void GamePlayScenceMakeUp::onEntered() {
    setup_.enter();
    cove::Layer::onEntered();
}

void GamePlayScenceMakeUp::onTransitionFinished() {
    cove::Layer::onTransitionFinished();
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

    for (ShadeStep& s : shadeSteps_) {
        if (s.stageOn && toolHit(s.tool, p)) {
            take(s);
            return true;
        }
    }
    return true;
}

void GamePlayScenceMakeUp::take(ShadeStep& s) {
    s.tool->stopAllActions();
    reSetNode(s.tool);
    if (s.row->hintAt) setup_.hintHand()->setPosition(*s.row->hintAt);
    setup_.hintHand()->setVisible(true);
    s.dragging = true;
}

void GamePlayScenceMakeUp::prepareTool() {
    for (ShadeStep& s : shadeSteps_) {
        if (s.row->category != tray.currentCategory) continue;
        int n = tray.selectedItem + 1;
        if (s.row->closesGrid) tray.gridFunOut();
        s.contacts = 0;
        setImage(s.tool, numbered(s.row->images, n));
        s.tool->setVisible(true);
        if (s.shade) {
            s.shade->setOpacity(0);
            s.shade->setImage(numbered(tray.categoryFolders[tray.currentCategory].c_str(), n));
        }
        scaleUpDown(s.tool, 0.3f, 1.1f, 1);
        s.stageOn = true;
    }
}

void GamePlayScenceMakeUp::onTouchMoved(cove::Touch& touch) {
    cove::Vec2 p = toNodeSpace(touch.location);
    // Every move with the tool over its target counts, however short.
    for (ShadeStep& s : shadeSteps_)
        if (s.dragging &&
            carryTool(*this, {.tool = s.tool, .target = s.target, .sound = &sounds::kRubbing, .pace = s.row->pace}, p,
                      s.contacts))
            rub(s);
}

void GamePlayScenceMakeUp::rub(ShadeStep& s) {
    setup_.hintHand()->setVisible(false);
    if (s.contacts < s.row->contacts) {
        stepOpacity(s.shade, +1);
        return;
    }
    finishTool(*this, nullptr, s.contacts, s.stageOn, s.dragging);
    if (s.shade) s.shade->setOpacity(s.row->finalOpacity);
    s.tool->setVisible(false);
    playPickSound(*this);
    flyBack(s.tool, s.row->rest, s.row->homeFlight);
    restartEmitter(setup_.emitter(s.row->burst));
    setup_.girlTimeline()->play(s.row->dance, false);
}

void GamePlayScenceMakeUp::release(ShadeStep& s) {
    cove::Node* tool = s.tool;
    setup_.hintHand()->setVisible(false);
    tray.trayLocked = true;
    s.dragging = false;
    flyBack(tool, s.row->rest, kReleaseLock);
    using namespace cove::act;
    runAction(sequence({wait(kReleaseLock), call([this, tool] {
                            tray.trayLocked = false;
                            scaleUpDown(tool, 0.3f, 1.1f, 1);
                        })}));
}

void GamePlayScenceMakeUp::onTouchEnded(cove::Touch&) {
    for (ShadeStep& s : shadeSteps_)
        if (s.dragging) release(s);
}

void GamePlayScenceMakeUp::arrived(int category, int item) {
    if (const char* dance = kArrivalDances[category]) setup_.girlTimeline()->play(dance, false);
    settings().setInt(kMakeupKeys[category], item + 1);
    if (category == kEarrings && parts.earRing2Sprite) {
        parts.earRing2Sprite->setImage(numbered(kEarringFolder, item + 1));
        parts.earRing2Sprite->setVisible(true);
    }
}

void GamePlayScenceMakeUp::photo() {
    takePhoto(*this, *this,
              {.sounds = {sounds::kCamera, sounds::kCompletion},
               .hide = {setup_.homeButton(), setup_.captureButton(), setup_.nextButton(), tray.itemGrid, trayPanel}},
              true, [this](bool ok, const std::string& path) { onScreenShot(ok, path); });
}

void GamePlayScenceMakeUp::onScreenShot(bool succeeded, const std::string&) {
    photoTaken(*this, succeeded,
               withCategoryButtons(
                   tray, {setup_.homeButton(), setup_.captureButton(), setup_.nextButton(), trayPanel, tray.itemGrid}));
}

}  // namespace velvet
