/*
 * Runs the girl selection screen. init() loads the layout with its timelines and looks up the
 * nodes, onEntered() puts them into the layer, and onTransitionFinished() plays the first page in.
 * The flags nextEnabled and backEnabled guard the page buttons: a tap on one clears its flag at
 * once, and the sequence it starts sets the other flag once the page has had time to change. A tap
 * on a girl stores her number in the settings and leads to the face spa.
 */
#include "game/menus/level_selection.h"

#include "engine/actions/action.h"
#include "engine/layout/layout.h"
#include "engine/render/texture_cache.h"
#include "game/app/layout_lookup.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/promotion/exit_menu.h"

namespace velvet {

namespace {
constexpr const char* kLayout = "Selection.csb";
constexpr const char* kTitleTimeline = "title.csb";
constexpr const char* kStartsTimeline = "starts.csb";
constexpr const char* kTrail = "particles/moveParticle.plist";
constexpr const char* kChooseGirl = "sounds/choose_girl.mp3";
}  // namespace

cove::Scene* GamePlaySceneLevelSelection::createScene() { return cove::sceneHolding<GamePlaySceneLevelSelection>(); }

GamePlaySceneLevelSelection* GamePlaySceneLevelSelection::create() {
    return cove::createNode<GamePlaySceneLevelSelection>();
}

bool GamePlaySceneLevelSelection::init() {
    if (!cove::Layer::init()) return false;
    // Comes before this layer loads any picture of its own.
    if (auto* textures = runtime().services().textures) textures->clear();

    listenToTilt(this);
    listenToTouches(this);

    cove::Sprite* band = cove::Sprite::create("black.png");
    band->setAnchor({0, 0});
    band->setScale(9.8f, 10);
    band->setPosition(0, 960);
    // Order 20 keeps the band above the layout (0), the home button (1) and the touch trail (6).
    addChild(band, 20);

    touchTrail = cove::Emitter::create(kTrail);

    selectionLayout = cove::loadLayout(kLayout);
    selectionTimeline = cove::loadTimeline(kLayout);
    selectionLayout->runAction(selectionTimeline);
    // The layout joins the layer only in onEntered(); its timeline waits on frame 0 until
    // onTransitionFinished() plays "inOne".
    selectionTimeline->gotoFrameAndPause(0);

    titleNode = layoutChild(selectionLayout, "title");
    titleTimeline = cove::loadTimeline(kTitleTimeline);
    if (titleNode) {
        titleNode->runAction(titleTimeline);
        titleTimeline->play("title", false);
    }
    startsNode = layoutChild(selectionLayout, "starts");
    startsTimeline = cove::loadTimeline(kStartsTimeline);
    if (startsNode) startsNode->runAction(startsTimeline);

    starTitleParticle = layoutEmitter(selectionLayout, "starTitle");
    // Quiet until a tap on next, back or a girl restarts it.
    if (starTitleParticle) starTitleParticle->stop();

    // Any of these nodes may be null, so onTouchBegan() tests each one before using it.
    european = layoutChild(selectionLayout, "european");
    african = layoutChild(selectionLayout, "african");
    asian = layoutChild(selectionLayout, "asian");
    russian = layoutChild(selectionLayout, "russian");
    american = layoutChild(selectionLayout, "american");
    nextNode = layoutChild(selectionLayout, "next");
    backNode = layoutChild(selectionLayout, "back");
    return true;
}

void GamePlaySceneLevelSelection::onEntered() {
    touchTrail->setPosition(320, 480);
    addChild(touchTrail, 6);
    touchTrail->stop();
    addChild(selectionLayout, 0);
    homeButton = cove::Sprite::create("home.png");
    homeButton->setName("home");
    homeButton->setPosition(338, 67);
    addChild(homeButton, 1);
    exitDialog = addExitDialog(this);
    // The base call comes last, when the trail, layout, home button and exit dialog have been
    // made.
    cove::Layer::onEntered();
}

void GamePlaySceneLevelSelection::onTransitionFinished() {
    cove::Layer::onTransitionFinished();
    using namespace cove::act;
    // Counted from the end of the transition, "inOne" starts at 0.5 s, the voice at 1.5 s, and the
    // next button opens at 3.5 s. The home button and the girls do not wait for these flags.
    runAction(sequence({wait(0.5f), call([this] {
                            selectionTimeline->play("inOne", false);
                            nextEnabled = false;
                            backEnabled = false;
                        }),
                        wait(1), call([this] { playEffect(kChooseGirl, false); }), wait(2),
                        call([this] { nextEnabled = true; })}));
}

bool GamePlaySceneLevelSelection::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    // The point is in this layer's space, yet it is also compared with the boxes of the layout's
    // children. That holds only while selectionLayout stays unmoved and unscaled in the layer.
    cove::Vec2 p = toNodeSpace(touch.location);
    touchTrail->restart();
    touchTrail->setPosition(p);

    if (homeButton && homeButton->boundingBox().contains(p)) {
        runScene(RoadStop::mainMenu, kSelectionEffect);
        return false;
    }

    using namespace cove::act;
    if (nextEnabled && nextNode && nextNode->boundingBox().contains(p)) {
        // Cuts off the kChooseGirl voice if it is still sounding, before the tap's own sound
        // starts.
        stopAllEffect();
        if (starTitleParticle) starTitleParticle->restart();
        playEffect(kSelectionEffect, false);
        // Cleared at once, so a second tap cannot start the sequence again. The back button opens
        // 3.3 s later (0.3 + 3).
        nextEnabled = false;
        runAction(sequence({wait(0.3f), call([this] { selectionTimeline->play("outOne", false); }), wait(3),
                            call([this] { backEnabled = true; })}));
    }
    if (backEnabled && backNode && backNode->boundingBox().contains(p)) {
        stopAllEffect();
        if (starTitleParticle) starTitleParticle->restart();
        playEffect(kSelectionEffect, false);
        // The same guard the other way round: next opens again after 2.3 s (0.3 + 2).
        backEnabled = false;
        runAction(sequence({wait(0.3f), call([this] { selectionTimeline->play("inTwo", false); }), wait(2),
                            call([this] { nextEnabled = true; })}));
    }

    // The paired number is what gets stored, so a tap on `russian` writes 4 under both keys. Where
    // boxes overlap, the girl listed first is taken.
    const std::pair<cove::Node*, int> girls[] = {{european, 1}, {asian, 2}, {american, 3}, {russian, 4}, {african, 5}};
    for (auto [girl, number] : girls) {
        if (!girl || !girl->boundingBox().contains(p)) continue;
        settings().setInt("selecChar", number);
        settings().setInt("SelectBucket", number);
        // Done before the scene change begins, so that a further tap does not choose another girl
        // during it.
        disableSceneTouch();
        if (starTitleParticle) starTitleParticle->restart();
        runScene(RoadStop::faceSpa, kSelectionEffect);
        return true;
    }
    return true;
}

void GamePlaySceneLevelSelection::onTouchMoved(cove::Touch& touch) {
    touchTrail->restart();
    touchTrail->setPosition(toNodeSpace(touch.location));
}

void GamePlaySceneLevelSelection::onTouchEnded(cove::Touch&) { touchTrail->stop(); }
void GamePlaySceneLevelSelection::onTouchCancelled(cove::Touch& t) { onTouchEnded(t); }
// init() listens to tilt, but tilting changes nothing on this screen.
void GamePlaySceneLevelSelection::onAcceleration(const cove::Acceleration&) {}

}  // namespace velvet
