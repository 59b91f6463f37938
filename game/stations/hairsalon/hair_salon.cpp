/*
 * Drives the hair station from a table of steps: stepRows() describes each tool, init() binds
 * steps_ to that table, and touches are passed on to steps_. The methods here add what a row
 * cannot say as data: the timed cut, the two choice panels and the photo. Control passes along a
 * chain: the entry sequence opens the scissors, cut() ends by switching the shower on, a picked
 * style opens the comb and a picked colour opens the brush. The hair layers come and go by
 * opacity, so the starting values in init() and the fades in the rows have to agree.
 */
#include "game/stations/hairsalon/hair_salon.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/texture_cache.h"
#include "game/app/services.h"
#include "game/stations/photo.h"

namespace velvet {

namespace {
constexpr const char* kTag = "HairSalon";

// A layer that is null or not a Sprite is skipped, since dynamic_cast gives null for both; callers
// need no check of their own.
void picture(cove::Node* layer, const std::string& image) {
    if (auto* sprite = dynamic_cast<cove::Sprite*>(layer)) sprite->setImage(image);
}
std::string stylePicture(int style) { return "style/" + std::to_string(style) + ".png"; }
// Both numbers count from 1, as the choices do: style 3 in colour 2 is "hairsChange/3/2.png".
std::string colouredPicture(int style, int colour) {
    return "hairsChange/" + std::to_string(style) + "/" + std::to_string(colour) + ".png";
}
}  // namespace

// The steps in their order. A tool waits on its tray button ("btnN", its "item" hidden while the
// tool is out), is carried as its own node, and its contacts are moves that meet "dummy" (the
// scissors: "hairDummy"). Each step's finishing contact is its `contacts`.
const std::vector<ToolStep<GamePlaySceneHairStyle>>& GamePlaySceneHairStyle::stepRows() {
    using S = GamePlaySceneHairStyle;
    // Row order has to match the Step enum, because steps_[kShower], open(kComb) and the like
    // index by it. The table is static and shared, so its lambdas capture nothing and get the
    // scene as an argument, and the fades name layers by member pointer rather than by node.
    static const std::vector<ToolStep<S>> rows = {
        // The first meeting with the hair starts a cut that runs by itself.
        {.name = "scissors",
         .nodes = {.button = "btn1", .inHand = "scessor", .icon = "item", .target = "hairDummy"},
         .look = {.hint = "scessor", .heldFrame = 180},
         .count = {.contacts = 1},
         .home = {.rest = {589.01f, 672.48f}, .flight = 0.4f, .wait = 0.2f},
         .taken = [](S& s) { showNode(s.setup_.hintHand(), true); },
         .ownFinish = [](S& s) { s.cut(); }},
        // Raises "hairDrop"; never hidden, it waits off the right edge once done.
        {.name = "shower",
         .nodes = {.button = "shower", .emitter = "shower/showerParticles"},
         .count = {.contacts = 251, .sound = &sounds::kShower, .burst = "n1"},
         .home = {.rest = {551.08f, 595.51f}, .flight = 0.4f, .wait = 0.2f, .parkedAt = cove::Vec2{847.17f, 641.5f}},
         .fades = {{&S::hairDropLayer, +1, 255}},
         .backHome = [](S& s) { s.scaleUpDown(s.steps_[kShower].inHand, 0.3f, 1.1f, 1); }},
        // Lowers "hairDrop"; the air is left blowing when done: it goes with the dryer.
        {.name = "dryer",
         .nodes = {.button = "btn2", .inHand = "dryer", .icon = "item", .emitter = "dryer/dryerParticle"},
         .look = {.hint = "dryer", .heldFrame = 310},
         .count = {.contacts = 236, .sound = &sounds::kDryer, .burst = "n2"},
         .home = {.rest = {610.8f, 590}, .wait = 0.2f},
         .fades = {{&S::hairDropLayer, -1, 0}},
         .emitterStopsOnFinish = false},
        {.name = "style",
         .nodes = {.button = "btn3"},
         .look = {.hint = "selection"},
         .tapped = [](S& s) { s.openStyleGrid(); },
         .alsoOnTouch = [](S& s, cove::Vec2 p) { s.choose(p, s.styleChoiceOn, s.styleChoices, &S::chooseStyle); }},
        {.name = "comb",
         .nodes = {.button = "btn4", .inHand = "comb", .icon = "item"},
         .look = {.hint = "comb", .heldFrame = 560},
         .count = {.contacts = 126, .sound = &sounds::kComb, .burst = "p5"},
         .home = {.rest = {593.8f, 317}, .wait = 0.2f},
         .fades = {{&S::hairsLayer, +2, 255}, {&S::hairRoughLayer, -1, 0}, {&S::hairCombLayer, -2, 0}}},
        {.name = "colour",
         .nodes = {.button = "btn5"},
         .look = {.hint = "brush"},
         .tapped = [](S& s) { s.openColourGrid(); },
         .alsoOnTouch = [](S& s, cove::Vec2 p) { s.choose(p, s.colourChoiceOn, s.colourChoices, &S::chooseColour); }},
        // Brings the chosen colour in; the trail keeps running meanwhile.
        {.name = "brush",
         .nodes = {.button = "btn5", .inHand = "brush", .icon = "item"},
         .look = {.hint = "brush", .heldFrame = 640},
         .count = {.contacts = 251, .sound = &sounds::kRubbing, .burst = "p2"},
         .home = {.rest = {607, 283}, .wait = 0.2f},
         .fades = {{&S::hair1Layer, +1, 255}, {&S::hairsLayer, 0, 0}},
         .trail = TrailOnMove::Restarted},
    };
    return rows;
}

bool GamePlaySceneHairStyle::init() {
    if (!cove::Layer::init()) return false;
    // Nothing is chosen until the style panel says so.
    settings().setInt("hair1Style", 0);
    // Has to come before the lookups below, which start from the layout root and the girl node
    // that setup_ gives out. The entry callbacks capture this and use steps_, which is bound at
    // the end of init(), well before the scissors are opened.
    setup_.build(*this, {.layout = "Level2.csb",
                         .girlFileSuffix = "_Level2.csb",
                         .layoutZ = 1,
                         .layoutOnEntry = true,
                         .nextChild = "next",
                         .nextDrop = 50,
                         .entered = joinPieces({{SetupPiece::button("home.png", "home", {62.76f, 821.81f}),
                                                 SetupPiece::hint("hand-XS.png", {400, 355}, -8, 0.4f),
                                                 SetupPiece::button("capture.png", "capture", {62.76f, 66.01f}),
                                                 SetupPiece::soundButton({545.31f, 66.01f}), idleTrail(),
                                                 SetupPiece::emitter("n3", "particles/expN3.plist"),
                                                 SetupPiece::emitter("n1", "particles/expN1.plist"),
                                                 SetupPiece::emitter("n2", "particles/expN2.plist")},
                                                layoutBursts()}),
                         // Two seconds in the tray comes in ("btnIn"), three more and the scissors are offered.
                         .entry = {{.after = 1},
                                   {.after = 1, .then = [this] { setup_.layoutTimeline()->play("btnIn", false); }},
                                   {.after = 3, .then = [this] { steps_.open(kScissors); }}}});
    cove::Node* layoutRoot = setup_.layoutRoot();

    // A girl without this chain of bones is only logged: init() carries on and still returns true.
    cove::Node* hairBone = boneChain(setup_.girlNode(), {"centerBone", "faceBone", "hairBone"});
    if (!hairBone) COVE_WARN(kTag, "%s has no centerBone/faceBone/hairBone", setup_.girl().child.c_str());
    // The hair layers as every visit starts: cut, rough and uncombed, dry, no style yet.
    struct {
        // A reference to the member itself, so the loop below fills in the scene's own pointers
        // through this local table.
        cove::Node*& layer;
        const char* name;
        std::uint8_t opacity;
    } layers[] = {{hairsLayer, "hairs", 0},          {hair1Layer, "hair1", 0},         {hairDropLayer, "hairDrop", 0},
                  {hairCombLayer, "hairComb", 255},  {hairCut1Layer, "hairCut1", 255}, {hairCut2Layer, "hairCut2", 255},
                  {hairRoughLayer, "hairRough", 255}};
    // The assignment inside the argument stores the found node in its member and hands the same
    // node on to get its starting opacity.
    for (auto& l : layers) setNodeOpacity(l.layer = boneChain(hairBone, {l.name}), l.opacity);

    styleGrid = layoutChild(layoutRoot, "grid");
    colourGrid = layoutChild(layoutRoot, "grid1");
    // Nodes are numbered from 1 and the arrays from 0, so "btn1" and its icon sit at index 0. Five
    // buttons do not match seven steps one to one: colour and brush share "btn5", and the shower
    // row uses its own node as the button.
    for (int k = 0; k < 5; ++k) {
        toolButtons[k] = layoutChild(layoutRoot, ("btn" + std::to_string(k + 1)).c_str());
        toolButtonIcons[k] = layoutChild(toolButtons[k], "item");
    }
    for (int k = 0; k < 6; ++k) {
        std::string digit = std::to_string(k + 1);
        styleChoices[k] = layoutChild(styleGrid, ("style" + digit).c_str());
        colourChoices[k] = layoutChild(colourGrid, ("color" + digit).c_str());
    }
    // Comes after the lookups because the fades in the rows refer to the layer members filled in
    // above.
    steps_.bind(*this, setup_, stepRows(), layoutChild(layoutRoot, "dummy"));
    return true;
}

// Nothing is handled while the scene's gate is closed. A touch taken by leftByButtons() ends here
// unclaimed, so steps_ never sees it; any other touch is claimed and goes on to steps_.began(), a
// tap on the camera included.
bool GamePlaySceneHairStyle::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    if (leftByButtons(*this, *this, setup_, p, RoadStop::mainMenu, RoadStop::makeup)) return false;
    if (toolHit(setup_.captureButton(), p)) takePicture();
    steps_.began(p);
    return true;
}

cove::Node* GamePlaySceneHairStyle::nextUseful() const {
    for (int k = 0; k < steps_.size(); ++k)
        if (steps_.dragging(k)) return nullptr;
    // Flag 0 stands for the whole panel. The visibility test is needed as well: after a pick,
    // chosen() hides the panel at once but leaves the flags on for another 0.5 s, and the hand
    // must not point at a hidden choice.
    if (styleChoiceOn[0] && styleGrid && styleGrid->isVisible()) return styleChoices[0];
    if (colourChoiceOn[0] && colourGrid && colourGrid->isVisible()) return colourChoices[0];
    for (int k = 0; k < steps_.size(); ++k)
        if (steps_.stageOn(k)) return steps_[k].button;
    // hair1 starts at opacity 0 and the brush row raises it with 255 as its end value, so full
    // opacity marks the last step as done without a flag of its own.
    return hair1Layer && hair1Layer->opacity() == 255 ? setup_.nextButton() : nullptr;
}

// The flags are the gate: they are off until a panel has been started, and chosen() turns them off
// again. A hit on choices[2] calls pick(3), as the pictures and settings count from 1.
void GamePlaySceneHairStyle::choose(cove::Vec2 p, const bool (&on)[6], cove::Node* const (&choices)[6],
                                    void (GamePlaySceneHairStyle::*pick)(int)) {
    for (int k = 0; k < 6; ++k)
        if (on[k] && toolHit(choices[k], p)) (this->*pick)(k + 1);
}

void GamePlaySceneHairStyle::openStyleGrid() {
    playEffect(sounds::kSelection, false);
    steps_.close(kStyle);
    chosenStyle = 0;
    using namespace cove::act;
    runAction(sequence({wait(0.3f), call([this] {
                            setup_.layoutTimeline()->play("grid", false);
                            for (bool& on : styleChoiceOn) on = true;
                        })}));
}

// One pick dresses three places: the combed layer and the layer the brush will bring in both get
// the plain style, and the colour panel gets that style in its six colours, ready before
// openColourGrid() plays it in.
void GamePlaySceneHairStyle::chooseStyle(int k) {
    // Counts from 0 while the files and the stored "hair1Style" count from 1: the third choice
    // gives k = 3 and chosenStyle 2, and chooseColour() adds the 1 back. So 0 here means the first
    // style, whereas a stored 0 means none.
    chosenStyle = k - 1;
    std::string image = stylePicture(k);
    // Seven big pictures shown at once: decoded side by side rather than one by one as drawn.
    if (cove::ImageInfo* images = cove::ImageInfo::current()) {
        // For k = 2 the list is "style/2.png" and "hairsChange/2/1.png" to "hairsChange/2/6.png",
        // the names the picture() calls below ask for. The two have to be kept in step, or the
        // prefetch loads the wrong files.
        std::vector<std::string> shown{image};
        for (int j = 1; j <= 6; ++j) shown.push_back(colouredPicture(k, j));
        images->prefetch(shown);
    }
    picture(hairsLayer, image);
    picture(hair1Layer, image);
    for (int j = 1; j <= 6; ++j) picture(colourChoices[j - 1], colouredPicture(k, j));
    settings().setInt("hair1Style", k);
    chosen(styleGrid, styleChoiceOn, kComb);
}

void GamePlaySceneHairStyle::openColourGrid() {
    playEffect(sounds::kSelection, false);
    steps_.close(kColour);
    using namespace cove::act;
    std::vector<cove::Action*> steps{wait(0.3f), call([this] { setup_.layoutTimeline()->play("grid1", false); })};
    // The six calls follow the timeline with no wait between them. k is captured by value because
    // the loop is long over when they run.
    for (int k = 0; k < 6; ++k)
        steps.push_back(call([this, k] {
            colourChoiceOn[k] = true;
            restartEmitter(setup_.emitter("p3"));
        }));
    runAction(sequence(steps));
}

// hair1 alone gets the coloured picture; hairs keeps the plain style, so the head looks the same
// until the brush works. With chosenStyle 2 and k = 4 the file is "hairsChange/3/4.png".
void GamePlaySceneHairStyle::chooseColour(int k) {
    settings().setInt("hair1Change", k);
    picture(hair1Layer, colouredPicture(chosenStyle + 1, k));
    startEmitter(setup_.emitter("p4"));
    chosen(colourGrid, colourChoiceOn, kBrush);
}

void GamePlaySceneHairStyle::chosen(cove::Node* grid, bool (&on)[6], Step next) {
    playEffect(sounds::kSelection, false);
    showNode(grid, false);
    using namespace cove::act;
    // The flags can be captured by reference because they are one of the scene's own arrays; a
    // local array passed in would be gone when the call runs 0.5 s later.
    runAction(sequence({wait(0.5f), call([this, &on, next] {
                            for (bool& b : on) b = false;
                            steps_.open(next);
                        }),
                        wait(1.5f)}));
}

// Used twice for a photo, to hide the buttons and then to bring them back, so both sides work on
// the same list. The style panel is kept out because it may return only if it was showing.
std::vector<cove::Node*> GamePlaySceneHairStyle::photoButtons() const {
    std::vector<cove::Node*> buttons;
    for (int k = 0; k < 5; ++k) buttons.insert(buttons.end(), {toolButtons[k], toolButtonIcons[k]});
    buttons.insert(buttons.end(), {setup_.homeButton(), setup_.captureButton(), setup_.nextButton()});
    return buttons;
}

void GamePlaySceneHairStyle::takePicture() {
    std::vector<cove::Node*> hidden = photoButtons();
    hidden.push_back(styleGrid);
    // The panel hidden for the picture comes back with the buttons: its choices keep answering
    // taps, and a child must see what she is tapping.
    styleGridWasShown_ = styleGrid && styleGrid->isVisible();
    // The panel's state has to be noted before this call, which hides the listed nodes.
    setup_.photo({sounds::kCamera, sounds::kCompletion}, hidden, true,
                 [this](bool ok, const std::string& file) { onScreenShot(ok, file); });
}

// The panel comes back whether or not the photo succeeded.
void GamePlaySceneHairStyle::onScreenShot(bool succeeded, const std::string&) {
    photoTaken(*this, succeeded, photoButtons());
    if (styleGridWasShown_) showNode(styleGrid, true);
    styleGridWasShown_ = false;
}

// The scissors have met the hair: a fixed cut on their own clock, then the shower comes in.
void GamePlaySceneHairStyle::cut() {
    cove::Node* scissors = steps_[kScissors].inHand;
    using namespace cove::act;
    // Sets the opacity in one jump, so each cut layer goes 255, 200, 100, 0 in visible steps.
    auto fade = [](cove::Node* layer, std::uint8_t o) { return call([layer, o] { setNodeOpacity(layer, o); }); };
    // Counted from the contact: movement and sound start at 0.3 s, hairCut1 drops at 1.3, 2.3 and
    // 3.3 s, hairCut2 at 3.3, 4.3 and 5.3 s, the sound ends at 5.5 s, the scissors go at 6.16 s
    // and the shower opens at 7.66 s.
    scissors->runAction(sequence({wait(0.3f), call([this] {
                                      setup_.layoutTimeline()->play("scessorMove", false);
                                      playEffect(sounds::kScissors, true);
                                  }),
                                  wait(1), fade(hairCut1Layer, 200), wait(1), fade(hairCut1Layer, 100), wait(1),
                                  fade(hairCut1Layer, 0), fade(hairCut2Layer, 200), wait(1), fade(hairCut2Layer, 100),
                                  wait(1), fade(hairCut2Layer, 0), wait(0.2f), call([this] {
                                      showNode(toolButtonIcons[0], true);
                                      stopAllEffect();
                                      startEmitter(setup_.emitter("n3"));
                                  }),
                                  wait(0.66f), call([this, scissors] {
                                      setup_.layoutTimeline()->play("showerIn", false);
                                      // Hidden, not removed: this sequence runs on the scissors
                                      // node itself, and its last part, which opens the shower, is
                                      // still to come.
                                      showNode(scissors, false);
                                  }),
                                  wait(1.5f), call([this] {
                                      if (cove::Node* shower = steps_[kShower].inHand)
                                          scaleUpDown(shower, 0.3f, 1.1f, 1);
                                      steps_.setStageOn(kShower, true);
                                  })}));
}

}  // namespace velvet
