/*
 * Runs the station where the girl is dressed from an item tray and two of the shades are rubbed in
 * by hand. `init` wires the parts together: an opened category reaches `park`, a picked thumbnail
 * goes through `onTouchBegan` to `prepare`, and a landed item comes back to `arrived`. The tool
 * rows then call `takeShade`, `letGo` and `shadeDone` as a tool is taken, released or finished.
 * Tray and tools share the girl's parts, the open category and the tray lock. The set-up must be
 * built before the tray, which takes its emitters from it.
 */
#include "game/stations/makeup/makeup.h"

#include <cstdint>
#include <string>

#include "engine/layout/layout.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/stations/photo.h"

namespace velvet {

namespace {
constexpr const char* kTag = "MakeUp";

// What the girl does when an item of each category lands (the necklace: nothing).
constexpr const char* kArrivalDances[] = {"dance0", "dance1", "dance2", nullptr, "dance1"};

// Places in the target list `init` gives the tray: 0 lips, 1 eye shade, 2 blush, 3 necklace, 4
// earrings. The same number indexes kArrivalDances, kMakeupKeys and dressed_, so none of them can
// be reordered alone.
constexpr int kEyeShade = 1, kBlush = 2, kEarrings = 4;

// What a rubbing tool brings beside its row: its tray category, its pictures ("images" + n + ".png"
// for item n), the shade's opacity and the tool's flight home once done, the girl's dance, where the
// hint hand shows while it is held (null: where the hand last stood) and its picture (the brush's points
// down at her cheek from beside her eye), whether a pick slides the grid out.
struct Shade {
    int category;
    const char* images;
    // Replaces the rubbed value at the end: the blush goes from 190 to 200, the eye shade from 240
    // to 255.
    std::uint8_t finalOpacity;
    float homeFlight;
    const char* dance;
    const cove::Vec2* hintAt;
    const char* hintImage;
    bool closesGrid;
};
const cove::Vec2 kBrushHint{383.05f, 639.91f};
// Rows follow the order of Step, because kShades[k] and stepRows()[k] are read with the same k:
// the brush at 0, the applicator at 1.
const Shade kShades[] = {{kBlush, "MakeUp/brush/", 200, 0.3f, "dance0", &kBrushHint, "hand-cheek.png", true},
                         {kEyeShade, "MakeUp/lipstickes/", 255, 0.5f, "dance2", nullptr, "hand-XS.png", false}};
// A let-go tool glides home while the tray is locked.
constexpr float kReleaseLock = 0.3f;
constexpr int kCelebrationZ = 5;

std::string numbered(const char* folder, int n) { return folder + std::to_string(n) + ".png"; }

}  // namespace

// Each contact raises the shade by one: the blush reaches 190 after 190 contacts and the eye shade
// 240 after 240; the next one finishes.
const std::vector<ToolStep<GamePlayScenceMakeUp>>& GamePlayScenceMakeUp::stepRows() {
    using S = GamePlayScenceMakeUp;
    // Static, so the returned reference stays valid; the lambdas capture nothing and get the
    // station as an argument, which lets one table serve every instance.
    static const std::vector<ToolStep<S>> rows = {
        {.name = "brush",
         .nodes = {.button = "chickbrush", .target = "chickbrushdummy"},
         .count = {.contacts = 191, .sound = &sounds::kRubbing, .pace = 40, .burst = "p4"},
         .home = {.rest = {208.14f, 368.13f}, .flight = kReleaseLock},
         .quiet = true,
         .taken = [](S& s) { s.takeShade(kBrush); },
         .contact = [](S& s) { stepOpacity(s.tray.categoryTargets[kBlush], +1); },
         .ownFinish = [](S& s) { s.shadeDone(kBrush); },
         .released = [](S& s) { s.letGo(kBrush); }},
        {.name = "applicator",
         .nodes = {.button = "lipstick", .target = "lipstickdummy"},
         .count = {.contacts = 241, .sound = &sounds::kRubbing, .pace = 40, .burst = "p3"},
         .home = {.rest = {196.46f, 413.13f}, .flight = kReleaseLock},
         .quiet = true,
         .taken = [](S& s) { s.takeShade(kApplicator); },
         .contact = [](S& s) { stepOpacity(s.tray.categoryTargets[kEyeShade], +1); },
         .ownFinish = [](S& s) { s.shadeDone(kApplicator); },
         .released = [](S& s) { s.letGo(kApplicator); }},
    };
    return rows;
}

bool GamePlayScenceMakeUp::init() {
    if (!cove::Layer::init()) return false;
    // 0 means nothing worn, since `arrived` stores 1 to 6. Entering the station drops the choices
    // of an earlier visit.
    for (const char* key : kMakeupKeys) settings().setInt(key, 0);

    // Row 3's file is the one written with a capital C.
    setup_.build(
        *this, traySetup(world_, {.layout = "MakeUp.csb",
                                  .girlFileSuffix = "_MakeUp.csb",
                                  .girlFileException = {"char5", "Char5_MakeUp.csb"},
                                  .layoutCentred = true,
                                  .nextChild = "next",
                                  .nextDrop = 70,
                                  .built = joinPieces({trayStationButtons(),
                                                       {SetupPiece::hint("hand-XS.png", {398.82f, 727.79f}, -5, 0.5f)},
                                                       trayStationEmitters(kCelebrationZ)}),
                                  .entered = layoutBursts(),
                                  // The curtain and the tray come in; the category buttons answer once it blinks.
                                  .entry = {{.after = 3,
                                             .then =
                                                 [this] {
                                                     setup_.layoutTimeline()->play("CurtinAni", true);
                                                     // trayTimeline is read when this step runs, not when
                                                     // it is declared: `init` assigns it further down,
                                                     // after the set-up is built.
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
    // Holds the tray on its first frame until the entry step plays "btnIn".
    trayTimeline->gotoFrameAndPause(0);
    // Targets go in category order, matching the tray's default folders MakeUp/1/ to MakeUp/5/.
    // Only the first earring is listed; `arrived` dresses the second.
    tray.build({.targets = {parts.lipsSprite, parts.eyeShadeSprite, parts.faceShadeSprite, parts.necklaceSprite,
                            parts.earRing1Sprite},
                .sweep = setup_.emitter("sweepB"),
                .celebration = setup_.emitter("celebration"),
                .onCategoryOpened = [this](int) { park(); },
                .onLanded = [this](int category, int item) { arrived(category, item); }},
               trayPanel, this, this);
    steps_.bind(*this, setup_, stepRows(), nullptr);
    return true;
}

// The lock is tested before any button, so while a released tool glides home (0.3 s) or a category
// opens (0.5 s) home and next do not answer either.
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
    // `prepare` reads the item that `pick` has just chosen, so it has to follow it; it also comes
    // before `began`, which then finds the tool's stage already open.
    if (tray.gridOpen && tray.pick(p)) prepare();
    steps_.began(p);
    return true;
}

// The order is the priority: a tool on the finger silences the hint, a waiting tool comes before
// the tray, so a picked shade is rubbed in before another item is suggested.
cove::Node* GamePlayScenceMakeUp::nextUseful() const {
    for (int k : {kBrush, kApplicator})
        if (steps_.dragging(k)) return nullptr;
    for (int k : {kBrush, kApplicator})
        if (steps_.stageOn(k)) return steps_[k].button;
    auto dressed = [this](int c) { return dressed_[c]; };
    if (cove::Node* inTray = nextInTray(tray, dressed)) return inTray;
    // No suggestion from the tray does not prove the girl is fully dressed, so each category is
    // checked before next is offered.
    for (int c = 0; c < ItemTray::kCategories; ++c)
        if (!dressed(c)) return nullptr;
    return setup_.nextButton();
}

// `item` counts from 0 while files and stored values count from 1. Earring item 2 stores 3 under
// its key and puts MakeUp/5/3.png on the second earring; the tray itself has dressed the first.
void GamePlayScenceMakeUp::arrived(int category, int item) {
    if (const char* dance = kArrivalDances[category]) setup_.girlTimeline()->play(dance, false);
    settings().setInt(kMakeupKeys[category], item + 1);
    dressed_[category] = true;
    if (category == kEarrings && parts.earRing2Sprite) {
        parts.earRing2Sprite->setImage("MakeUp/5/" + std::to_string(item + 1) + ".png");
        parts.earRing2Sprite->setVisible(true);
    }
}

void GamePlayScenceMakeUp::park() {
    showNode(setup_.hintHand(), false);
    for (int k : {kBrush, kApplicator}) {
        showNode(steps_[k].button, false);
        // With the stage closed, `nextUseful` no longer points at a hidden tool.
        steps_.setStageOn(k, false);
        // `prepare` shows a tool without placing it, so it has to be lying at rest already.
        steps_[k].button->setPosition(stepRows()[k].home.rest);
    }
}

void GamePlayScenceMakeUp::prepare() {
    for (int k : {kBrush, kApplicator}) {
        const Shade& shade = kShades[k];
        // The two rows have different categories, so at most one tool comes out; lipsticks,
        // necklaces and earrings match neither and leave everything as it was.
        if (shade.category != tray.currentCategory) continue;
        cove::Node* tool = steps_[k].button;
        cove::Sprite* target = tray.categoryTargets[shade.category];
        int n = tray.selectedItem + 1;
        if (shade.closesGrid) tray.gridFunOut();
        // Each pick starts a new rub, even of the same item: count and opacity both go back to 0
        // and then rise together.
        steps_[k].contacts = 0;
        if (auto* picture = dynamic_cast<cove::Sprite*>(tool)) picture->setImage(numbered(shade.images, n));
        tool->setVisible(true);
        if (target) {
            // Made transparent before the picture changes, so the new shade is not shown at the
            // old one's strength.
            target->setOpacity(0);
            target->setImage(numbered(tray.categoryFolders[tray.currentCategory].c_str(), n));
        }
        scaleUpDown(tool, 0.3f, 1.1f, 1);
        steps_.setStageOn(k, true);
    }
}

// Both tools share one hint hand, so its picture is set on every take; its position changes only
// for the brush, as the applicator's hintAt is null.
void GamePlayScenceMakeUp::takeShade(int k) {
    reSetNode(steps_[k].button);
    if (kShades[k].hintAt) setup_.hintHand()->setPosition(*kShades[k].hintAt);
    setup_.hintHand()->setImage(kShades[k].hintImage);
    setup_.hintHand()->setVisible(true);
}

void GamePlayScenceMakeUp::shadeDone(int k) {
    const Shade& shade = kShades[k];
    cove::Node* tool = steps_[k].button;
    // Silences the rubbing sound first; called after the next line, it would cut off the
    // completion sound too.
    stopAllEffect();
    playEffect(sounds::kCompletion, false);
    setNodeOpacity(tray.categoryTargets[shade.category], shade.finalOpacity);
    tool->setVisible(false);
    playPickSound(*this);
    // The tool is already hidden, so this flight only brings it back to rest for the next pick.
    flyBack(tool, stepRows()[k].home.rest, shade.homeFlight);
    restartEmitter(setup_.emitter(stepRows()[k].count.burst));
    setup_.girlTimeline()->play(shade.dance, false);
}

void GamePlayScenceMakeUp::letGo(int k) {
    cove::Node* tool = steps_[k].button;
    setup_.hintHand()->setVisible(false);
    tray.trayLocked = true;
    using namespace cove::act;
    // The wait equals the flight time in the tool's row, so touches come back as the tool arrives.
    // It runs on the layer, apart from the actions on the tool itself.
    runAction(sequence({wait(kReleaseLock), call([this, tool] {
                            tray.trayLocked = false;
                            scaleUpDown(tool, 0.3f, 1.1f, 1);
                        })}));
}

// Whatever is hidden here must also be in the list `onScreenShot` shows, or it stays invisible
// after the photo.
void GamePlayScenceMakeUp::photo() {
    setup_.photo({sounds::kCamera, sounds::kCompletion},
                 {setup_.homeButton(), setup_.captureButton(), setup_.nextButton(), tray.itemGrid, trayPanel}, true,
                 [this](bool ok, const std::string& path) { onScreenShot(ok, path); });
}

// Runs for a failed photo as well: `photoTaken` turns scene touches back on either way, so the
// station stays playable.
void GamePlayScenceMakeUp::onScreenShot(bool succeeded, const std::string&) {
    photoTaken(*this, succeeded,
               withCategoryButtons(
                   tray, {setup_.homeButton(), setup_.captureButton(), setup_.nextButton(), trayPanel, tray.itemGrid}));
}

}  // namespace velvet
