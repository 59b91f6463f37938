/*
 * Builds the title screen in three stages. init() loads the layout, its timelines and the touch
 * trail, onEntered() puts them on the layer with the sound button and the exit dialog, and
 * onTransitionFinished() starts the timed clips. The stages must run in that order, since the
 * later ones use pointers the earlier ones set. A touch drags the trail along, and one on the play
 * node shuts the scene gate and leads to the girl-select scene. Named layout children may be
 * absent, so they are tested before use.
 */
#include "game/menus/main_menu.h"

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/platform/url_opener.h"
#include "engine/render/texture_cache.h"
#include "game/app/build_settings.h"
#include "game/app/layout_lookup.h"
#include "game/app/root.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/promotion/exit_menu.h"

namespace velvet {

namespace {
constexpr const char* kTag = "MainMenu";
constexpr const char* kLayout = "MainScene.csb";
constexpr const char* kCharactersTimeline = "mainChar.csb";
constexpr const char* kLightTimeline = "mainLight.csb";
constexpr const char* kPlayTimeline = "play.csb";
constexpr const char* kTitleTimeline = "title.csb";
constexpr const char* kTrail = "particles/moveParticle.plist";
constexpr const char* kMusic = "bg.mp3";
constexpr const char* kWelcome = "sounds/welcome.mp3";
const cove::Vec2 kSoundButton{267, 58};
const cove::Vec2 kTrailStart{480, 320};
}  // namespace

cove::Scene* MainMenu::createScene() { return cove::sceneHolding<MainMenu>(true); }

MainMenu* MainMenu::create() { return cove::createNode<MainMenu>(); }

bool MainMenu::init() {
    if (!cove::Layer::init()) return false;
    // Comes before this screen loads its layouts and emitters, so the clearing cannot hit pictures
    // it has just loaded.
    if (auto* textures = runtime().services().textures) textures->clear();
    if (!Root::RootObject) Root::RootObject = new Root();
    Root::RootObject->showAds(kBannerAd);

    edgeBody = cove::Node::create();
    edgeBody->setPhysicsBody(cove::PhysicsBody::createEdgeBox({640, 1160}, {0.1f, 0.5f, 0.5f}, 3));
    // Half the box size on each axis (640 / 2 and 1160 / 2).
    edgeBody->setPosition(320, 580);
    addChild(edgeBody);

    listenToTilt(this);

    listenToTouches(this);

    COVE_LOG(kTag, "check1");
    // Has no parent until onEntered() adds it; the same goes for mainLayout below.
    touchTrail = cove::Emitter::create(kTrail);
    COVE_LOG(kTag, "check2");

    mainLayout = cove::loadLayout(kLayout);
    mainLayout->setPosition(0, 0);
    mainTimeline = cove::loadTimeline(kLayout);
    mainLayout->runAction(mainTimeline);
    // Held at the first frame until onTransitionFinished() plays "rate".
    mainTimeline->gotoFrameAndPause(0);

    starTitleParticle = layoutEmitter(mainLayout, "starTitle");
    if (starTitleParticle) starTitleParticle->stop();
    // Kept quiet until a touch on the play node restarts it.
    playBurstParticle = layoutEmitter(mainLayout, "Particle_1_1");
    if (playBurstParticle) playBurstParticle->stop();

    charactersNode = layoutChild(mainLayout, "charActers");
    charactersTimeline = cove::loadTimeline(kCharactersTimeline);
    if (charactersNode) charactersNode->runAction(charactersTimeline);

    lightNode = layoutChild(mainLayout, "light");
    lightTimeline = cove::loadTimeline(kLightTimeline);
    if (lightNode) {
        lightNode->runAction(lightTimeline);
        lightTimeline->play("light", true);
    }

    startsNode = layoutChild(mainLayout, "starts");
    if (startsNode) {
        startsNode->setVisible(false);
        startsNode->setPosition(1300, 1300);
        startsNode->setScale(0);
    }

    playbackGroundMusic(kMusic);

    rateNode1 = layoutChild(mainLayout, "rateus1");
    rateNode = layoutChild(mainLayout, "rateus");
    if (rateNode) {
        // Hiding alone would not be enough: onTouchBegan() tests the bounding box and not the
        // visible flag.
        rateNode->setScale(0);
        rateNode->setVisible(false);
    }
    if (startsNode) {
        startsNode->setVisible(false);
        startsNode->setScale(0);
    }

    playNode = layoutChild(mainLayout, "play");
    playTimeline = cove::loadTimeline(kPlayTimeline);
    if (playNode) playNode->runAction(playTimeline);

    titleNode = layoutChild(mainLayout, "title");
    titleTimeline = cove::loadTimeline(kTitleTimeline);
    if (titleNode) titleNode->runAction(titleTimeline);

    COVE_LOG(kTag, "check3");
    return true;
}

void MainMenu::onEntered() {
    addSoundButton(kSoundButton, this);
    touchTrail->setPosition(kTrailStart);
    // Order 6 against the layout's 0 keeps both trails above the screen, although they are added
    // first.
    addChild(touchTrail, 6);
    touchTrail->stop();
    COVE_LOG(kTag, "check4");

    wanderTrail = cove::Emitter::create(kTrail);
    wanderTrail->setPosition(kTrailStart);
    addChild(wanderTrail, 6);
    wanderTrail->stop();

    addChild(mainLayout, 0);
    COVE_LOG(kTag, "check5");

    exitDialog = addExitDialog(this);
    COVE_LOG(kTag, "check6");
    cove::Layer::onEntered();
}

void MainMenu::onTransitionFinished() {
    cove::Layer::onTransitionFinished();
    using namespace cove::act;
    cove::Emitter* wander = wanderTrail;
    // One round takes 11 s: 2 s of waiting, four moves of 1 s with the trail running, then 5 s of
    // rest. The first round sets out from kTrailStart, later ones from (-49.01, 261.58), where the
    // reset leaves the emitter.
    wanderTrail->runAction(forever(sequence({wait(2), call([wander] { wander->restart(); }), moveTo(1, {415.79f, 547}),
                                             moveTo(1, {729.4f, 245.55f}), moveTo(1, {912.24f, 519.82f}),
                                             moveTo(1, {1084.74f, 523.27f}), call([wander] {
                                                 wander->stop();
                                                 wander->setPosition(-49.01f, 261.58f);
                                             }),
                                             wait(5)})));

    // The title, the play button's entrance and "rate" start after 1 s. At 3 s the welcome sounds
    // and the looping "play" clip takes over from "playIn" on the same timeline.
    runAction(sequence({wait(1), call([this] {
                            titleTimeline->play("title", false);
                            playTimeline->play("playIn", false);
                            mainTimeline->play("rate", false);
                        }),
                        wait(2), call([this] {
                            playEffect(kWelcome, false);
                            playTimeline->play("play", true);
                        })}));

    // The waits add up to 8 s, so the clip starts at 0.5 s, 8.5 s, 16.5 s and so on.
    runAction(forever(
        sequence({wait(0.5f), call([this] { charactersTimeline->play("ballMove", false); }), wait(6.5f), wait(1)})));
}

bool MainMenu::onTouchBegan(cove::Touch& touch) {
    bool adShowing = settings().getBool("isAdShowing", false);
    // Refused before the trail restarts, so a shut gate or a showing ad leaves no trace of the
    // touch.
    if (!isSceneTouchEnable() || adShowing) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    touchTrail->restart();
    touchTrail->setPosition(p);

    if (playNode && playNode->boundingBox().contains(p)) {
        // Shut before the half-second wait below, so that a second touch is refused at the top of
        // this method and cannot queue another scene switch.
        disableSceneTouch();
        startLeaving(kSelectionEffect);
        using namespace cove::act;
        playNode->runAction(sequence({call([this] {
                                          if (playBurstParticle) playBurstParticle->restart();
                                      }),
                                      wait(0.5f), call([] { runScene(RoadStop::girlSelect); })}));
        return true;
    }
    // Neither rate test returns, so a touch lying in both boxes runs both blocks.
    if (rateNode && rateNode->boundingBox().contains(p)) {
        stopAllEffect();
        playEffect(kSelectionEffect, false);
        if (auto* urls = runtime().services().urls) urls->open(storeLink());
    }
    if (rateNode1 && rateNode1->boundingBox().contains(p)) {
        stopAllEffect();
        playEffect(kSelectionEffect, false);
    }
    return true;
}

void MainMenu::onTouchMoved(cove::Touch& touch) {
    touchTrail->restart();
    touchTrail->setPosition(toNodeSpace(touch.location));
}

void MainMenu::onTouchEnded(cove::Touch&) { touchTrail->stop(); }
void MainMenu::onTouchCancelled(cove::Touch&) { touchTrail->stop(); }
// Tilt has no effect here, though init() registers the layer for it.
void MainMenu::onAcceleration(const cove::Acceleration&) {}

}  // namespace velvet
