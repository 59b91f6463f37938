#include "game/stations/hairsalon/hair_salon.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/render/texture_cache.h"
#include "game/app/layout_lookup.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/menus/main_menu.h"
#include "game/promotion/exit_menu.h"
#include "game/stations/makeup/makeup.h"
#include "game/stations/photo.h"
#include "game/stations/station_scene.h"
#include "game/stations/station_tool.h"

namespace velvet {

namespace {
constexpr const char* kTag = "HairSalon";

constexpr const char* kLayout = "Level2.csb";
constexpr const char* kHomeImage = "home.png";
constexpr const char* kCaptureImage = "capture.png";
constexpr const char* kHintImage = "hand-XS.png";
constexpr const char* kTrailFile = "particles/moveParticle.plist";
constexpr const char* kBurstN3File = "particles/expN3.plist";
constexpr const char* kBurstN1File = "particles/expN1.plist";
constexpr const char* kBurstN2File = "particles/expN2.plist";

// Sounds are played from the touch handlers; kept as strings so a move builds none.
const std::string kSelectionSound = "sounds/selection.mp3";
const std::string kShowerSound = "sounds/shower.mp3";
const std::string kDryerSound = "sounds/dryer.mp3";
const std::string kCombSound = "sounds/comb.mp3";
const std::string kRubbingSound = "sounds/rubbing.mp3";
const std::string kScissorsSound = "sounds/scessor.mp3";
const std::string kTowelSound = "sounds/towel.mp3";
const std::string kCameraSound = "sounds/camera.mp3";
const std::string kCompletionSound = "sounds/completion.mp3";

// Station timeline: the tray's entrance, the hints that mark the button to use, the cut, the
// shower's arrival, the two panels, and the still frames showing each taken tool.
constexpr const char* kTrayIn = "btnIn";
constexpr const char* kScissorsHint = "scessor";
constexpr const char* kDryerHint = "dryer";
constexpr const char* kStyleHint = "selection";
constexpr const char* kCombHint = "comb";
constexpr const char* kBrushHint = "brush";
constexpr const char* kCut = "scessorMove";
constexpr const char* kShowerIn = "showerIn";
constexpr const char* kStylePanelIn = "grid";
constexpr const char* kColourPanelIn = "grid1";
constexpr int kStillFrame = 0;
constexpr int kScissorsFrame = 180;
constexpr int kDryerFrame = 310;
constexpr int kCombFrame = 560;
constexpr int kBrushFrame = 640;

// The girl's own timeline.
constexpr const char* kLens = "lens";

// The girls' own files for this station.
constexpr const char* kGirlFileSuffix = "_Level2.csb";

// Hair layers at the start of every visit.
constexpr std::uint8_t kHairsStart = 0, kHair1Start = 0, kHairDropStart = 0, kHairCombStart = 255, kHairCutStart = 255,
                       kHairRoughStart = 255;

// How far each step goes, in opacity steps of the layer it changes.
constexpr int kSoundPace = 20;
constexpr int kWet = 250;  // the shower stops raising "hairDrop" here
constexpr int kDry = 21;   // the dryer is done once "hairDrop" is below this
constexpr int kCombed = 250;
constexpr int kBrushed = 250;

// Where the tools go back to (layer coordinates: the layout root sits at the origin).
const cove::Vec2 kScissorsRest{589.01f, 672.48f};
const cove::Vec2 kShowerRest{551.08f, 595.51f};
const cove::Vec2 kShowerAway{847.17f, 641.5f};
const cove::Vec2 kDryerRest{610.8f, 590};
const cove::Vec2 kCombRest{593.8f, 317};
const cove::Vec2 kBrushRest{607, 283};
constexpr float kScissorsReturn = 0.4f;
constexpr float kShowerReturn = 0.4f;
constexpr float kToolReturn = 0.3f;

const cove::Vec2 kCentre{320, 480};
const cove::Vec2 kHomeButton{62.76f, 821.81f};
const cove::Vec2 kCaptureButton{62.76f, 66.01f};
const cove::Vec2 kSoundButton{545.31f, 66.01f};
const cove::Vec2 kHintPlace{400, 355};
constexpr float kNextDrop = 50;
constexpr int kEffectZ = 6;

// Whatever a layout lacks may leave its field null (emitters and bones get no stand-in);
// the station then carries on without it.
void show(cove::Node* n, bool visible) { showNode(n, visible); }
void setAlpha(cove::Node* n, std::uint8_t o) { setNodeOpacity(n, o); }
void start(cove::Emitter* e) { startEmitter(e); }
void stop(cove::Emitter* e) { stopEmitter(e); }
void still(cove::TimelineAction* t, int frame) {
    if (t) t->gotoFrameAndPause(frame);
}
void picture(cove::Node* layer, const std::string& image) {
    if (auto* sprite = dynamic_cast<cove::Sprite*>(layer)) sprite->setImage(image);
}
std::string stylePicture(int style) { return "style/" + std::to_string(style) + ".png"; }
std::string colouredPicture(int style, int colour) {
    return "hairsChange/" + std::to_string(style) + "/" + std::to_string(colour) + ".png";
}
}  // namespace

cove::Scene* GamePlaySceneHairStyle::createScene() {
    cove::Scene* scene = cove::Scene::create();
    if (auto* layer = create()) scene->addChild(layer);
    return scene;
}

GamePlaySceneHairStyle* GamePlaySceneHairStyle::create() { return cove::createNode<GamePlaySceneHairStyle>(); }

bool GamePlaySceneHairStyle::init() {
    if (!cove::Layer::init()) return false;
    if (auto* textures = runtime().services().textures) textures->clear();

    listenToTilt(this);
    touchListener = listenToTouches(this);

    settings().setInt("hair1Style", 0);

    addStationCover(*this);

    trailEmitter = cove::Emitter::create(kTrailFile);
    burstN3 = cove::Emitter::create(kBurstN3File);
    burstN1 = cove::Emitter::create(kBurstN1File);
    burstN2 = cove::Emitter::create(kBurstN2File);

    scissorsStageOn = showerStageOn = dryerStageOn = styleButtonOn = combStageOn = colourButtonOn = brushStageOn =
        false;
    scissorsDragging = showerDragging = dryerDragging = combDragging = brushDragging = false;
    contactCount = 0;

    // Anything but 1..5 shows the default girl rather than none.
    StationGirl girl = chosenGirl(kGirlFileSuffix);
    layoutRoot = cove::loadLayout(kLayout, otherGirls(girl));
    layoutTimeline = cove::loadTimeline(kLayout);
    layoutRoot->runAction(layoutTimeline);
    layoutTimeline->gotoFrameAndPause(kStillFrame);

    const char* burstNames[] = {"p2", "p3", "p4", "p5"};
    for (int i = 0; i < 4; ++i) layoutBursts[i] = layoutEmitter(layoutRoot, burstNames[i]);

    girlNode = layoutChild(layoutRoot, girl.child.c_str());
    startGirl(girlNode, girl.file, girlTimeline, lensTimeline_);
    releaseOtherGirls(layoutRoot, girl);

    cove::Node* hairBone = boneChain(girlNode, {"centerBone", "faceBone", "hairBone"});
    if (!hairBone) COVE_WARN(kTag, "%s has no centerBone/faceBone/hairBone", girl.child.c_str());
    hairsLayer = boneChain(hairBone, {"hairs"});
    hair1Layer = boneChain(hairBone, {"hair1"});
    hairDropLayer = boneChain(hairBone, {"hairDrop"});
    hairCombLayer = boneChain(hairBone, {"hairComb"});
    hairCut1Layer = boneChain(hairBone, {"hairCut1"});
    hairCut2Layer = boneChain(hairBone, {"hairCut2"});
    hairRoughLayer = boneChain(hairBone, {"hairRough"});
    setAlpha(hairsLayer, kHairsStart);
    setAlpha(hair1Layer, kHair1Start);
    setAlpha(hairDropLayer, kHairDropStart);
    setAlpha(hairCombLayer, kHairCombStart);
    setAlpha(hairCut1Layer, kHairCutStart);
    setAlpha(hairCut2Layer, kHairCutStart);
    setAlpha(hairRoughLayer, kHairRoughStart);

    scissorsTool = layoutChild(layoutRoot, "scessor");
    show(scissorsTool, false);
    showerTool = layoutChild(layoutRoot, "shower");
    dryerTool = layoutChild(layoutRoot, "dryer");
    show(dryerTool, false);
    styleGrid = layoutChild(layoutRoot, "grid");
    combTool = layoutChild(layoutRoot, "comb");
    show(combTool, false);
    colourGrid = layoutChild(layoutRoot, "grid1");
    brushTool = layoutChild(layoutRoot, "brush");
    show(brushTool, false);

    for (int k = 0; k < 5; ++k) {
        toolButtons[k] = layoutChild(layoutRoot, ("btn" + std::to_string(k + 1)).c_str());
        toolButtonIcons[k] = layoutChild(toolButtons[k], "item");
    }
    for (int k = 0; k < 6; ++k) {
        std::string digit = std::to_string(k + 1);
        styleChoices[k] = layoutChild(styleGrid, ("style" + digit).c_str());
        styleChoiceOn[k] = false;
        colourChoices[k] = layoutChild(colourGrid, ("color" + digit).c_str());
        colourChoiceOn[k] = false;
    }

    showerSpray = layoutEmitter(showerTool, "showerParticles");
    dryerAir = layoutEmitter(dryerTool, "dryerParticle");
    stop(showerSpray);
    stop(dryerAir);

    dummyMarker = layoutChild(layoutRoot, "dummy");
    hairTarget = layoutChild(layoutRoot, "hairDummy");
    return true;
}

void GamePlaySceneHairStyle::onEntered() {
    exitDialog = addExitDialog(this);
    addChild(layoutRoot, 1);
    loadInterAd(this, nullptr);

    homeButton = cove::Sprite::create(kHomeImage);
    homeButton->setName("home");
    homeButton->setPosition(kHomeButton);
    addChild(homeButton, 1);

    hintHand = cove::Sprite::create(kHintImage);
    hintHand->setPosition(kHintPlace);
    shakeNodeEase(hintHand, 0, -8, 0.4f);
    hintHand->setVisible(false);
    addChild(hintHand, 1);

    nextButton = layoutChild(layoutRoot, "next");
    nextButton->setPosition(nextButton->position() - cove::Vec2{0, kNextDrop});

    captureButton = cove::Sprite::create(kCaptureImage);
    captureButton->setName("capture");
    captureButton->setPosition(kCaptureButton);
    addChild(captureButton, 1);
    addSoundButton(kSoundButton, this);

    putEmittersOnLayer(
        *this,
        {trailEmitter, burstN3, burstN1, burstN2, layoutBursts[0], layoutBursts[1], layoutBursts[2], layoutBursts[3]},
        kCentre, kEffectZ);
    cove::Layer::onEntered();
}

void GamePlaySceneHairStyle::onTransitionFinished() {
    cove::Layer::onTransitionFinished();
    using namespace cove::act;
    runAction(sequence({wait(1), wait(1), call([this] { layoutTimeline->play(kTrayIn, false); }), wait(3), call([this] {
                            layoutTimeline->play(kScissorsHint, true);
                            scissorsStageOn = true;
                        })}));

    runAction(forever(sequence({wait(2), call([this] {
                                    if (girlNode) lensTimeline_->play(kLens, false);
                                }),
                                wait(4)})));
    runIdleTrail(trailEmitter);
}

bool GamePlaySceneHairStyle::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    trailEmitter->setPosition(p);
    trailEmitter->start();

    if (toolHit(homeButton, p)) {
        leaveStation(*this, *this, &MainMenu::createScene);
        return false;
    }
    if (toolHit(nextButton, p)) {
        leaveStation(*this, *this, &GamePlayScenceMakeUp::createScene);
        return false;
    }
    if (toolHit(captureButton, p)) takePicture();
    takeTools(p);
    return true;
}

void GamePlaySceneHairStyle::takeTools(cove::Vec2 p) {
    if (scissorsStageOn && toolHit(toolButtons[0], p)) {
        show(hintHand, true);
        takeTool(*this, scissorsTool, scissorsDragging);
        show(toolButtonIcons[0], false);
        show(scissorsTool, true);
        still(layoutTimeline, kScissorsFrame);
    }
    if (showerStageOn && toolHit(showerTool, p)) {
        // Taking the shower also ends its pulse.
        takeTool(*this, showerTool, showerDragging);
    }
    if (dryerStageOn && toolHit(toolButtons[1], p)) {
        takeTool(*this, dryerTool, dryerDragging);
        show(toolButtonIcons[1], false);
        show(dryerTool, true);
        still(layoutTimeline, kDryerFrame);
    }
    if (styleButtonOn && toolHit(toolButtons[2], p)) openStyleGrid();
    for (int k = 0; k < 6; ++k)
        if (styleChoiceOn[k] && toolHit(styleChoices[k], p)) chooseStyle(k + 1);
    if (combStageOn && toolHit(toolButtons[3], p)) {
        takeTool(*this, combTool, combDragging);
        show(toolButtonIcons[3], false);
        show(combTool, true);
        still(layoutTimeline, kCombFrame);
    }
    if (colourButtonOn && toolHit(toolButtons[4], p)) openColourGrid();
    for (int k = 0; k < 6; ++k)
        if (colourChoiceOn[k] && toolHit(colourChoices[k], p)) chooseColour(k + 1);
    if (brushStageOn && toolHit(toolButtons[4], p)) {
        takeTool(*this, brushTool, brushDragging);
        show(toolButtonIcons[4], false);
        show(brushTool, true);
        still(layoutTimeline, kBrushFrame);
    }
}

void GamePlaySceneHairStyle::openStyleGrid() {
    playEffect(kSelectionSound, false);
    styleButtonOn = false;
    chosenStyle = 0;
    using namespace cove::act;
    runAction(sequence({wait(0.3f), call([this] {
                            layoutTimeline->play(kStylePanelIn, false);
                            for (bool& on : styleChoiceOn) on = true;
                        })}));
}

void GamePlaySceneHairStyle::chooseStyle(int k) {
    chosenStyle = k - 1;
    std::string image = stylePicture(k);
    // Seven big pictures shown at once: decoded side by side rather than one by one as drawn.
    if (cove::ImageInfo* images = cove::ImageInfo::current()) {
        std::vector<std::string> shown{image};
        for (int j = 1; j <= 6; ++j) shown.push_back(colouredPicture(k, j));
        images->prefetch(shown);
    }
    picture(hairsLayer, image);
    picture(hair1Layer, image);
    for (int j = 1; j <= 6; ++j) picture(colourChoices[j - 1], colouredPicture(k, j));
    settings().setInt("hair1Style", k);
    playEffect(kSelectionSound, false);
    show(styleGrid, false);
    using namespace cove::act;
    runAction(sequence({wait(0.5f), call([this] {
                            for (bool& on : styleChoiceOn) on = false;
                            layoutTimeline->play(kCombHint, true);
                            combStageOn = true;
                        }),
                        wait(1.5f)}));
}

void GamePlaySceneHairStyle::openColourGrid() {
    playEffect(kSelectionSound, false);
    colourButtonOn = false;
    using namespace cove::act;
    std::vector<cove::Action*> steps{wait(0.3f), call([this] { layoutTimeline->play(kColourPanelIn, false); })};
    for (int k = 0; k < 6; ++k)
        steps.push_back(call([this, k] {
            colourChoiceOn[k] = true;
            if (layoutBursts[1]) layoutBursts[1]->restart();
        }));
    runAction(sequence(steps));
}

void GamePlaySceneHairStyle::chooseColour(int k) {
    settings().setInt("hair1Change", k);
    picture(hair1Layer, colouredPicture(chosenStyle + 1, k));
    playEffect(kSelectionSound, false);
    show(colourGrid, false);
    start(layoutBursts[2]);
    using namespace cove::act;
    runAction(sequence({wait(0.5f), call([this] {
                            for (bool& on : colourChoiceOn) on = false;
                            layoutTimeline->play(kBrushHint, true);
                            brushStageOn = true;
                        }),
                        wait(1.5f)}));
}

void GamePlaySceneHairStyle::takePicture() {
    PhotoShoot shoot;
    shoot.sounds = {kCameraSound, kCompletionSound};
    for (int k = 0; k < 5; ++k) {
        shoot.hide.push_back(toolButtons[k]);
        shoot.hide.push_back(toolButtonIcons[k]);
    }
    shoot.hide.insert(shoot.hide.end(), {homeButton, captureButton, nextButton, styleGrid});
    // The panel hidden for the picture comes back with the buttons: its choices keep answering
    // taps, and a child must see what she is tapping.
    styleGridWasShown_ = styleGrid && styleGrid->isVisible();
    takePhoto(*this, *this, shoot, true, [this](bool ok, const std::string& file) { onScreenShot(ok, file); });
}

void GamePlaySceneHairStyle::onScreenShot(bool succeeded, const std::string&) {
    photoTaken(*this, succeeded,
               {toolButtons[0], toolButtonIcons[0], toolButtons[1], toolButtonIcons[1], toolButtons[2],
                toolButtonIcons[2], toolButtons[3], toolButtonIcons[3], toolButtons[4], toolButtonIcons[4], homeButton,
                captureButton, nextButton});
    if (styleGridWasShown_) show(styleGrid, true);
    styleGridWasShown_ = false;
}

void GamePlaySceneHairStyle::onTouchMoved(cove::Touch& touch) {
    cove::Vec2 p = toNodeSpace(touch.location);
    trailEmitter->setPosition(p);
    trailEmitter->restart();
    if (scissorsDragging) cutHair(p);
    if (showerDragging) wetHair(p);
    if (dryerDragging) dryHair(p);
    if (combDragging) combHair(p);
    if (brushDragging) brushHair(p);
}

void GamePlaySceneHairStyle::cutHair(cove::Vec2 p) {
    trailEmitter->stop();
    if (scissorsTool) scissorsTool->setPosition(p);
    if (!toolsMeet(scissorsTool, hairTarget)) return;
    show(hintHand, false);
    scissorsDragging = false;
    scissorsStageOn = false;
    using namespace cove::act;
    auto fade = [](cove::Node* layer, std::uint8_t o) { return call([layer, o] { setAlpha(layer, o); }); };
    scissorsTool->runAction(
        sequence({wait(0.3f), call([this] {
                      layoutTimeline->play(kCut, false);
                      playEffect(kScissorsSound, true);
                  }),
                  wait(1), fade(hairCut1Layer, 200), wait(1), fade(hairCut1Layer, 100), wait(1), fade(hairCut1Layer, 0),
                  fade(hairCut2Layer, 200), wait(1), fade(hairCut2Layer, 100), wait(1), fade(hairCut2Layer, 0),
                  wait(0.2f), call([this] {
                      show(toolButtonIcons[0], true);
                      stopAllEffect();
                      start(burstN3);
                  }),
                  wait(0.66f), call([this] {
                      layoutTimeline->play(kShowerIn, false);
                      show(scissorsTool, false);
                  }),
                  wait(1.5f), call([this] {
                      if (showerTool) scaleUpDown(showerTool, 0.3f, 1.1f, 1);
                      showerStageOn = true;
                  })}));
}

void GamePlaySceneHairStyle::wetHair(cove::Vec2 p) {
    trailEmitter->stop();
    if (!carryTool(*this, {showerTool, dummyMarker, &kShowerSound, kSoundPace, showerSpray}, p, contactCount)) return;
    show(hintHand, false);
    if (opacityOf(hairDropLayer) < kWet) {
        stepOpacity(hairDropLayer, +1);
        return;
    }
    stop(showerSpray);
    finishTool(*this, burstN1, contactCount, showerStageOn, showerDragging);
    setAlpha(hairDropLayer, 255);
    using namespace cove::act;
    // The shower is never hidden: it waits off the right edge.
    flyBack(showerTool, kShowerAway, kToolReturn,
            {wait(0.1f), call([this] { playEffect(kTowelSound, false); }), wait(0.6f),
             call([this] { playSpeakingVoice(*this); }), wait(1), call([this] {
                 layoutTimeline->play(kDryerHint, true);
                 dryerStageOn = true;
             })});
}

void GamePlaySceneHairStyle::dryHair(cove::Vec2 p) {
    trailEmitter->stop();
    if (!carryTool(*this, {dryerTool, dummyMarker, &kDryerSound, kSoundPace, dryerAir}, p, contactCount)) return;
    show(hintHand, false);
    if (opacityOf(hairDropLayer) >= kDry) {
        stepOpacity(hairDropLayer, -1);
        return;
    }
    // The air is left blowing: it goes with the dryer.
    finishTool(*this, burstN2, contactCount, dryerStageOn, dryerDragging);
    setAlpha(hairDropLayer, 0);
    using namespace cove::act;
    flyBack(dryerTool, kDryerRest, kToolReturn,
            {wait(0.1f), call([this] {
                 show(dryerTool, false);
                 show(toolButtonIcons[1], true);
                 playEffect(kTowelSound, false);
             }),
             wait(0.6f), call([this] { playSpeakingVoice(*this); }), wait(1), call([this] {
                 layoutTimeline->play(kStyleHint, true);
                 styleButtonOn = true;
             })});
}

void GamePlaySceneHairStyle::combHair(cove::Vec2 p) {
    trailEmitter->stop();
    if (!carryTool(*this, {combTool, dummyMarker, &kCombSound, kSoundPace}, p, contactCount)) return;
    show(hintHand, false);
    if (opacityOf(hairsLayer) < kCombed) {
        stepOpacity(hairsLayer, +2);
        stepOpacity(hairRoughLayer, -1);
        stepOpacity(hairCombLayer, -2);
        return;
    }
    finishTool(*this, layoutBursts[3], contactCount, combStageOn, combDragging);
    setAlpha(hairsLayer, 255);
    setAlpha(hairCombLayer, 0);
    setAlpha(hairRoughLayer, 0);
    using namespace cove::act;
    flyBack(combTool, kCombRest, kToolReturn,
            {wait(0.1f), call([this] {
                 show(combTool, false);
                 show(toolButtonIcons[3], true);
                 playEffect(kTowelSound, false);
             }),
             wait(0.6f), call([this] { playSpeakingVoice(*this); }), wait(1), call([this] {
                 layoutTimeline->play(kBrushHint, true);
                 colourButtonOn = true;
             })});
}

void GamePlaySceneHairStyle::brushHair(cove::Vec2 p) {
    // The trail keeps running while the colour is brushed in.
    trailEmitter->restart();
    if (!carryTool(*this, {brushTool, dummyMarker, &kRubbingSound, kSoundPace}, p, contactCount)) return;
    show(hintHand, false);
    if (opacityOf(hair1Layer) < kBrushed) {
        stepOpacity(hair1Layer, +1);
        return;
    }
    finishTool(*this, layoutBursts[0], contactCount, brushStageOn, brushDragging);
    setAlpha(hair1Layer, 255);
    setAlpha(hairsLayer, 0);
    using namespace cove::act;
    flyBack(brushTool, kBrushRest, kToolReturn,
            {wait(0.1f), call([this] {
                 show(brushTool, false);
                 show(toolButtonIcons[4], true);
                 playEffect(kTowelSound, false);
             }),
             wait(0.6f), call([this] { playSpeakingVoice(*this); })});
}

void GamePlaySceneHairStyle::onTouchEnded(cove::Touch&) {
    trailEmitter->stop();
    using namespace cove::act;
    if (scissorsDragging) {
        releaseTool(*this, scissorsDragging);
        flyBack(scissorsTool, kScissorsRest, kScissorsReturn, {wait(0.2f), call([this] {
                                                                   show(toolButtonIcons[0], true);
                                                                   show(scissorsTool, false);
                                                                   layoutTimeline->play(kScissorsHint, true);
                                                               })});
    }
    if (showerDragging) {
        releaseTool(*this, showerDragging);
        stop(showerSpray);
        flyBack(showerTool, kShowerRest, kShowerReturn,
                {wait(0.2f), call([this] { scaleUpDown(showerTool, 0.3f, 1.1f, 1); })});
    }
    if (dryerDragging) {
        releaseTool(*this, dryerDragging);
        stop(dryerAir);
        flyBack(dryerTool, kDryerRest, kToolReturn, {wait(0.2f), call([this] {
                                                         show(toolButtonIcons[1], true);
                                                         show(dryerTool, false);
                                                         layoutTimeline->play(kDryerHint, true);
                                                     })});
    }
    if (combDragging) {
        releaseTool(*this, combDragging);
        flyBack(combTool, kCombRest, kToolReturn, {wait(0.2f), call([this] {
                                                       show(toolButtonIcons[3], true);
                                                       show(combTool, false);
                                                       layoutTimeline->play(kCombHint, true);
                                                   })});
    }
    if (brushDragging) {
        releaseTool(*this, brushDragging);
        flyBack(brushTool, kBrushRest, kToolReturn, {wait(0.2f), call([this] {
                                                         show(toolButtonIcons[4], true);
                                                         show(brushTool, false);
                                                         layoutTimeline->play(kBrushHint, true);
                                                     })});
    }
}

void GamePlaySceneHairStyle::onTouchCancelled(cove::Touch& touch) { onTouchEnded(touch); }

void GamePlaySceneHairStyle::onAcceleration(const cove::Acceleration&) {}

}  // namespace velvet
