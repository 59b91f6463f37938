#include "game/stations/facespa/face_spa.h"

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
#include "game/stations/hairsalon/hair_salon.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_tool.h"

namespace velvet {

namespace {
// Short enough for the log sink's tag string to stay off the heap: the soap writes its
// markers on every finger move.
constexpr const char* kTag = "FaceSpa";

constexpr const char* kLayout = "Level1.csb";
constexpr const char* kBackgroundTimeline = "level1Back.csb";
constexpr const char* kFaceImage = "dummyN.png";
constexpr const char* kHomeImage = "home.png";
constexpr const char* kNextImage = "next.png";
constexpr const char* kTrailFile = "particles/moveParticle.plist";
constexpr const char* kStarBurstFile = "particles/shineStar.plist";
constexpr const char* kBurstN1File = "particles/expN1.plist";
constexpr const char* kBurstN2File = "particles/expN2.plist";

// Sounds are played from the touch handlers; kept as strings so a move builds none.
const std::string kSelectionSound = "sounds/selection.mp3";
const std::string kRubbingSound = "sounds/rubbing.mp3";
const std::string kSoapSound = "sounds/soap.mp3";
const std::string kShowerSound = "sounds/shower.mp3";
const std::string kTowelSound = "sounds/towel.mp3";
const std::string kCompletionSound = "sounds/completion.mp3";

// Station timeline: hints played by name, and the still frames each held tool shows.
constexpr const char* kPimpleHint = "pimple";
constexpr const char* kSoapHint = "soap";
constexpr const char* kShowerHint = "shower";
constexpr const char* kTowelHint = "towel";
constexpr const char* kCreamHint = "careem";
constexpr const char* kPimpleHandHint = "hand";
constexpr const char* kTakeCream = "hand2";
constexpr const char* kHandWaits = "handBlink";
constexpr int kStillFrame = 0;
constexpr int kSoapFrame = 130;
constexpr int kWetFrame = 210;
constexpr int kHandFrame = 840;

// The girl's own timeline.
constexpr const char* kLens = "lens";

constexpr int kDefaultGirl = 3;

// How far each treatment goes, in opacity steps of the layer it changes.
constexpr int kRubPace = 20;
constexpr int kMassagePace = 40;
constexpr int kPimpleFade = 2;
constexpr std::uint8_t kPimpleGone = 21;
constexpr std::uint8_t kFoamFull = 250;
constexpr std::uint8_t kRinsed = 20;
constexpr std::uint8_t kDried = 20;
constexpr std::uint8_t kMassageDone = 21;

// Where the tools go back to (layer coordinates, the layout root sits at the origin).
const cove::Vec2 kPimpleRest{479, 185};
const cove::Vec2 kSoapRest{222.91f, 191.26f};
const cove::Vec2 kShowerRest{83.1f, 204.09f};
const cove::Vec2 kTowelRest{363.4f, 183};
const cove::Vec2 kHandRest{540.66f, 216.36f};
const cove::Vec2 kHandAway{-504.03f, -304.95f};
constexpr float kPimpleReturn = 0.4f;
constexpr float kToolReturn = 0.3f;

const cove::Vec2 kCentre{320, 480};
const cove::Vec2 kHomeButton{45, 830};
const cove::Vec2 kNextButton{45, 745};
const cove::Vec2 kSoundButton{45, 650};
const cove::Vec2 kStarBurstPlace{280, 38};
const cove::Vec2 kMeterPlace{-300, 0};
constexpr float kFaceScale = 0.9f;
constexpr int kFaceZ = 5;
constexpr int kEffectZ = 6;

// Whatever a layout lacks may leave its field null (emitters and bones get no stand-in);
// the station then carries on without it.
bool holds(const cove::Node* n, cove::Vec2 p) { return toolHit(n, p); }
void place(cove::Node* n, cove::Vec2 p) {
    if (n) n->setPosition(p);
}
void show(cove::Node* n, bool visible) { showNode(n, visible); }
void setAlpha(cove::Node* n, std::uint8_t o) { setNodeOpacity(n, o); }
void start(cove::Emitter* e) { startEmitter(e); }
void stop(cove::Emitter* e) { stopEmitter(e); }
bool emitting(const cove::Emitter* e) { return e && e->isEmitting(); }
void run(cove::Node* n, cove::Action* a) {
    if (n) n->runAction(a);
}
}  // namespace

cove::Scene* GamePlaySceneFaceSpa::createScene() {
    cove::Scene* scene = cove::Scene::create();
    if (auto* layer = create()) scene->addChild(layer);
    return scene;
}

GamePlaySceneFaceSpa* GamePlaySceneFaceSpa::create() { return cove::createNode<GamePlaySceneFaceSpa>(); }

bool GamePlaySceneFaceSpa::init() {
    if (!cove::Layer::init()) return false;
    if (auto* textures = runtime().services().textures) textures->clear();

    listenToTilt(this);
    touchListener = listenToTouches(this);

    addStationCover(*this);

    trailEmitter = cove::Emitter::create(kTrailFile);
    starBurst = cove::Emitter::create(kStarBurstFile);
    burstN1 = cove::Emitter::create(kBurstN1File);
    burstN2 = cove::Emitter::create(kBurstN2File);

    pimpleStageOn = soapStageOn = showerStageOn = towelStageOn = creamStageOn = massageStageOn = false;
    pimpleDragging = soapDragging = showerDragging = towelDragging = massageDragging = false;
    for (bool& removed : pimpleRemoved) removed = false;
    contactCount = 0;

    // Anything but 1..5 shows the default girl rather than none.
    StationGirl girl = chosenGirl(".csb");
    layoutRoot = cove::loadLayout(kLayout, otherGirls(girl));
    layoutTimeline = cove::loadTimeline(kLayout);
    layoutRoot->runAction(layoutTimeline);
    layoutTimeline->gotoFrameAndPause(kStillFrame);

    const char* burstNames[] = {"p2", "p3", "p4", "p5"};
    for (int i = 0; i < 4; ++i) layoutBursts[i] = layoutEmitter(layoutRoot, burstNames[i]);

    settings().setInt("SelectBucket", settings().getInt("selecChar", kDefaultGirl));
    girlNode = layoutChild(layoutRoot, girl.child.c_str());
    startGirl(girlNode, girl.file, girlTimeline, lensTimeline_);
    releaseOtherGirls(layoutRoot, girl);

    backgroundNode = layoutChild(layoutRoot, "bg");
    backgroundTimeline = cove::loadTimeline(kBackgroundTimeline);
    if (backgroundNode) {
        backgroundNode->runAction(backgroundTimeline);
        backgroundTimeline->play("ani1", true);
    }

    towelTool = layoutChild(layoutRoot, "towel");
    towelInHand = layoutChild(layoutRoot, "towel1");
    show(towelInHand, false);
    soapTool = layoutChild(layoutRoot, "soap");
    showerTool = layoutChild(layoutRoot, "shower");
    showerInHand = layoutChild(layoutRoot, "shower1");
    show(showerInHand, false);
    soapInHand = layoutChild(layoutRoot, "soap1");
    show(soapInHand, false);
    pimpleTool = layoutChild(layoutRoot, "pimple");
    creamJar = layoutChild(layoutRoot, "careem");
    massageHand = layoutChild(layoutRoot, "hand");

    const char* pimpleNames[] = {"pimp1", "pimp2", "pimp3"};
    for (int k = 0; k < 3; ++k) {
        pimples[k] = layoutChild(layoutRoot, pimpleNames[k]);
        setAlpha(pimples[k], 255);
        pimpleRemoved[k] = false;
    }

    cove::Node* hairBone = boneChain(girlNode, {"centerBone", "faceBone", "hairBone"});
    if (!hairBone) COVE_WARN(kTag, "%s has no centerBone/faceBone/hairBone", girl.child.c_str());
    girlDropLayer = boneChain(hairBone, {"girlDrop"});
    girlSoapLayer = boneChain(hairBone, {"girlSoap"});
    setAlpha(girlDropLayer, 0);
    setAlpha(girlSoapLayer, 0);

    showerSpray = showerInHand ? layoutEmitter(showerInHand, "showerParticles") : nullptr;
    creamSparkles = layoutEmitter(layoutRoot, "careemStars");
    const char* sparkleNames[] = {"Part1", "Part2", "Part3"};
    for (int k = 0; k < 3; ++k) pimpleSparkles[k] = layoutEmitter(layoutRoot, sparkleNames[k]);
    foamEmitter = layoutEmitter(layoutRoot, "shampoPart");
    stop(showerSpray);
    stop(creamSparkles);
    for (cove::Emitter* e : pimpleSparkles) stop(e);
    stop(foamEmitter);

    dummyMarker = layoutChild(layoutRoot, "dummy");
    setAlpha(dummyMarker, 255);

    faceTarget = cove::Sprite::create(kFaceImage);
    faceTarget->setScale(kFaceScale);
    if (dummyMarker) faceTarget->setPosition(dummyMarker->position());
    faceTarget->setOpacity(0);
    addChild(faceTarget, kFaceZ);

    massageMeter = cove::Sprite::create(kFaceImage);
    massageMeter->setScale(kFaceScale);
    massageMeter->setPosition(kMeterPlace);
    massageMeter->setOpacity(255);
    addChild(massageMeter, kFaceZ);
    return true;
}

void GamePlaySceneFaceSpa::onEntered() {
    exitDialog = addExitDialog(this);
    addChild(layoutRoot, 1);
    loadInterAd(this, nullptr);

    homeButton = cove::Sprite::create(kHomeImage);
    homeButton->setName("home");
    homeButton->setPosition(kHomeButton);
    addChild(homeButton, 1);
    nextButton = cove::Sprite::create(kNextImage);
    nextButton->setName("next");
    nextButton->setPosition(kNextButton);
    addChild(nextButton, 1);
    addSoundButton(kSoundButton, this);

    trailEmitter->setPosition(kCentre);
    addChild(trailEmitter, kEffectZ);
    trailEmitter->stop();
    starBurst->setPosition(kStarBurstPlace);
    addChild(starBurst, kEffectZ);
    starBurst->stop();
    putEmittersOnLayer(*this, {burstN1, burstN2, layoutBursts[0], layoutBursts[1], layoutBursts[2], layoutBursts[3]},
                       kCentre, kEffectZ);
    cove::Layer::onEntered();
}

void GamePlaySceneFaceSpa::onTransitionFinished() {
    cove::Layer::onTransitionFinished();
    using namespace cove::act;
    runAction(sequence({wait(1), wait(1), call([this] {
                            layoutTimeline->play(kPimpleHint, true);
                            pimpleStageOn = true;
                        }),
                        wait(1)}));

    runAction(forever(sequence({wait(2), call([this] {
                                    if (girlNode) lensTimeline_->play(kLens, false);
                                }),
                                wait(4)})));
    runIdleTrail(trailEmitter);
}

bool GamePlaySceneFaceSpa::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    trailEmitter->setPosition(p);
    trailEmitter->start();

    if (holds(homeButton, p)) {
        leaveStation(*this, *this, &MainMenu::createScene);
        return false;
    }
    if (holds(nextButton, p)) {
        leaveStation(*this, *this, &GamePlaySceneHairStyle::createScene);
        return false;
    }

    using namespace cove::act;
    if (pimpleStageOn && holds(pimpleTool, p)) {
        takeTool(*this, pimpleTool, pimpleDragging);
        layoutTimeline->play(kPimpleHandHint, true);
    }
    if (soapStageOn && holds(soapTool, p)) {
        takeTool(*this, soapInHand, soapDragging);
        layoutTimeline->gotoFrameAndPause(kSoapFrame);
        show(soapTool, false);
        show(soapInHand, true);
    }
    if (showerStageOn && holds(showerTool, p)) {
        takeTool(*this, showerInHand, showerDragging);
        layoutTimeline->gotoFrameAndPause(kWetFrame);
        show(showerTool, false);
        show(showerInHand, true);
    }
    if (towelStageOn && holds(towelTool, p)) {
        takeTool(*this, towelInHand, towelDragging);
        layoutTimeline->gotoFrameAndPause(kWetFrame);
        show(towelTool, false);
        show(towelInHand, true);
    }
    if (creamStageOn && holds(creamJar, p)) {
        playEffect(kSelectionSound, false);
        creamStageOn = false;
        creamJar->runAction(
            sequence({wait(0.2f), call([this] { layoutTimeline->play(kTakeCream, false); }), wait(3), call([this] {
                          start(layoutBursts[2]);
                          layoutTimeline->play(kHandWaits, true);
                          massageStageOn = true;
                      })}));
    }
    if (massageStageOn && holds(massageHand, p)) {
        takeTool(*this, massageHand, massageDragging);
        layoutTimeline->gotoFrameAndPause(kHandFrame);
    }
    return true;
}

void GamePlaySceneFaceSpa::onTouchMoved(cove::Touch& touch) {
    cove::Vec2 p = toNodeSpace(touch.location);
    trailEmitter->restart();
    trailEmitter->setPosition(p);
    if (pimpleDragging) rubPimples(p);
    if (soapDragging) rubSoap(p);
    if (showerDragging) rubShower(p);
    if (towelDragging) rubTowel(p);
    if (massageDragging) rubMassage(p);
}

void GamePlaySceneFaceSpa::rubPimples(cove::Vec2 p) {
    place(pimpleTool, p);
    for (int k = 0; k < 3; ++k) {
        cove::Node* pimple = pimples[k];
        if (!toolsMeet(pimpleTool, pimple)) continue;
        layoutTimeline->gotoFrameAndPause(kStillFrame);
        countContact(*this, &kRubbingSound, kRubPace, contactCount);
        if (!emitting(pimpleSparkles[k])) {
            start(pimpleSparkles[k]);
            for (int other = 0; other < 3; ++other)
                if (other != k) stop(pimpleSparkles[other]);
        }
        // A removed pimple goes through this again on every contact: it silences the rubbing.
        if (pimple->opacity() < kPimpleGone) {
            stopAllEffect();
            stop(pimpleSparkles[k]);
            pimple->setOpacity(0);
            contactCount = 0;
            pimpleRemoved[k] = true;
        } else {
            pimple->setOpacity(static_cast<std::uint8_t>(pimple->opacity() - kPimpleFade));
        }
    }
    if (!(pimpleRemoved[0] && pimpleRemoved[1] && pimpleRemoved[2])) return;

    playEffect(kCompletionSound, false);
    starBurst->start();
    pimpleDragging = false;
    pimpleStageOn = false;
    using namespace cove::act;
    flyBack(pimpleTool, kPimpleRest, kPimpleReturn, {wait(0.5f), wait(1.5f), call([this] {
                                                         layoutTimeline->play(kSoapHint, true);
                                                         soapStageOn = true;
                                                     })});
}

void GamePlaySceneFaceSpa::rubSoap(cove::Vec2 p) {
    COVE_LOG(kTag, "errorCheck1");
    trailEmitter->stop();
    COVE_LOG(kTag, "errorCheck2");
    place(soapInHand, p);
    COVE_LOG(kTag, "errorCheck3");
    place(foamEmitter, p);
    COVE_LOG(kTag, "errorCheck4");
    bool foaming = emitting(foamEmitter);
    if (!carryTool(*this, {soapInHand, faceTarget, &kSoapSound, kRubPace, foamEmitter}, p, contactCount)) return;
    COVE_LOG(kTag, "errorCheck5");
    COVE_LOG(kTag, "errorCheck6");
    if (contactCount % kRubPace == 0) COVE_LOG(kTag, "errorCheck7");
    if (!foaming) COVE_LOG(kTag, "errorCheck8");
    if (opacityOf(girlSoapLayer) < kFoamFull) {
        stepOpacity(girlSoapLayer, +1);
        COVE_LOG(kTag, "errorCheck9");
        return;
    }

    stop(foamEmitter);
    finishTool(*this, burstN2, contactCount, soapStageOn, soapDragging);
    setAlpha(girlSoapLayer, 255);
    sendBack(soapInHand, kSoapRest, soapTool, kShowerHint, &GamePlaySceneFaceSpa::showerStageOn);
}

void GamePlaySceneFaceSpa::sendBack(cove::Node* inHand, cove::Vec2 rest, cove::Node* atRest, const char* nextHint,
                                    bool GamePlaySceneFaceSpa::*nextStage) {
    // The tool flies back to its rest place and swaps back; a voice clip, then the next hint.
    using namespace cove::act;
    flyBack(inHand, rest, kToolReturn,
            {wait(0.1f), call([this] { playEffect(kTowelSound, false); }), call([inHand, atRest] {
                 show(atRest, true);
                 show(inHand, false);
             }),
             wait(0.6f), call([this] { playSpeakingVoice(*this); }), wait(1), call([this, nextHint, nextStage] {
                 layoutTimeline->play(nextHint, true);
                 this->*nextStage = true;
             })});
}

void GamePlaySceneFaceSpa::rubShower(cove::Vec2 p) {
    trailEmitter->stop();
    if (!carryTool(*this, {showerInHand, faceTarget, &kShowerSound, kRubPace, showerSpray}, p, contactCount)) return;
    if (opacityOf(girlSoapLayer) > kRinsed) {
        stepOpacity(girlSoapLayer, -1);
        stepOpacity(girlDropLayer, +1);
        return;
    }

    stop(showerSpray);
    finishTool(*this, burstN1, contactCount, showerStageOn, showerDragging);
    setAlpha(girlDropLayer, 255);
    setAlpha(girlSoapLayer, 0);
    sendBack(showerInHand, kShowerRest, showerTool, kTowelHint, &GamePlaySceneFaceSpa::towelStageOn);
}

void GamePlaySceneFaceSpa::rubTowel(cove::Vec2 p) {
    trailEmitter->stop();
    if (!carryTool(*this, {towelInHand, faceTarget, &kRubbingSound, kRubPace}, p, contactCount)) return;
    if (opacityOf(girlDropLayer) > kDried) {
        stepOpacity(girlDropLayer, -1);
        return;
    }

    finishTool(*this, layoutBursts[3], contactCount, towelStageOn, towelDragging);
    setAlpha(girlDropLayer, 0);
    sendBack(towelInHand, kTowelRest, towelTool, kCreamHint, &GamePlaySceneFaceSpa::creamStageOn);
}

void GamePlaySceneFaceSpa::rubMassage(cove::Vec2 p) {
    if (!carryTool(*this, {massageHand, faceTarget, &kRubbingSound, kMassagePace, creamSparkles}, p,
                   massageContactCount))
        return;
    if (massageMeter->opacity() >= kMassageDone) {
        stepOpacity(massageMeter, -1);
        return;
    }

    // The cream sparkles stay on: the face keeps glowing after the massage.
    finishTool(*this, layoutBursts[3], contactCount, massageStageOn, massageDragging);
    massageMeter->setOpacity(0);
    using namespace cove::act;
    run(massageHand, sequence({wait(kToolReturn), moveTo(kToolReturn, kHandAway), call([this] {
                                   playEffect(kCompletionSound, false);
                                   start(layoutBursts[1]);
                               }),
                               call([this] { scaleUpDown(nextButton, 0.3f, 1.1f, 1); })}));
}

void GamePlaySceneFaceSpa::onTouchEnded(cove::Touch&) {
    trailEmitter->stop();
    using namespace cove::act;
    if (pimpleDragging) {
        for (cove::Emitter* e : pimpleSparkles) stop(e);
        releaseTool(*this, pimpleDragging);
        flyBack(pimpleTool, kPimpleRest, kPimpleReturn,
                {wait(0.2f), call([this] { layoutTimeline->play(kPimpleHint, true); })});
    }
    if (soapDragging) {
        releaseTool(*this, soapDragging);
        stop(foamEmitter);
        flyBack(soapInHand, kSoapRest, kToolReturn,
                {call([this] {
                     show(soapTool, true);
                     show(soapInHand, false);
                 }),
                 call([this] { layoutTimeline->play(kSoapHint, true); })});
    }
    if (showerDragging) {
        releaseTool(*this, showerDragging);
        flyBack(showerInHand, kShowerRest, kToolReturn,
                {call([this] {
                     show(showerTool, true);
                     show(showerInHand, false);
                 }),
                 call([this] { layoutTimeline->play(kShowerHint, true); })});
    }
    if (towelDragging) {
        releaseTool(*this, towelDragging);
        flyBack(towelInHand, kTowelRest, kToolReturn,
                {call([this] {
                     show(towelTool, true);
                     show(towelInHand, false);
                 }),
                 call([this] { layoutTimeline->play(kTowelHint, true); })});
    }
    if (massageDragging) {
        stop(creamSparkles);
        releaseTool(*this, massageDragging);
        flyBack(massageHand, kHandRest, kToolReturn, {call([this] { layoutTimeline->play(kHandWaits, true); })});
    }
}

void GamePlaySceneFaceSpa::onTouchCancelled(cove::Touch& touch) { onTouchEnded(touch); }

void GamePlaySceneFaceSpa::onAcceleration(const cove::Acceleration&) {}

}  // namespace velvet
