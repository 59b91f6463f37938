/*
 * Shows the level-up popup over a layer. initWithLevel() puts the given menu away, loads the
 * layout and finds its buttons. showLevel() must be called after that: it plays the entry and a
 * random star result and sets touchReady, without which onTouchBegan() turns touches away. Home
 * leaves for the main menu, while refresh and next both close the popup and rebuild the input
 * router's list of handlers without the popup's own.
 */
#include "game/menus/level_up.h"

#include <cstdlib>

#include "engine/actions/action.h"
#include "engine/layout/layout.h"
#include "engine/scene/sprite.h"
#include "game/app/layout_lookup.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kLayout = "levelUpMenu.csb";
constexpr const char* kCheer = "congratulation.mp3";
const char* const kBurstNames[3] = {"particleStar1", "particleStar2", "particleStar3"};
const cove::Vec2 kCentre{320, 480};

// The point must be in the space of the node's parent. A null node contains nothing, so a button
// the layout lacks is never hit.
bool inside(const cove::Node* node, cove::Vec2 p) { return node && node->boundingBox().contains(p); }

// Walks up the parents starting at the node itself, so a node counts as within itself; a null node
// is within nothing.
bool within(const cove::Node* node, const cove::Node* ancestor) {
    for (; node; node = node->parent())
        if (node == ancestor) return true;
    return false;
}
}  // namespace

std::string levelNumberImage(int level) { return "levelupNumebrs/" + std::to_string(level) + ".png"; }

LevelUp* LevelUp::createLevelUp(cove::Menu* menu, cove::Layer* layer, int level) { return create(menu, layer, level); }

LevelUp* LevelUp::create(cove::Menu* menu, cove::Layer* layer, int level) {
    auto* popup = new LevelUp();
    if (!popup->initWithLevel(menu, layer, level)) {
        delete popup;
        return nullptr;
    }
    // From here the frame's end releases the popup, so the caller must add it to a parent before
    // then to keep it.
    popup->releaseAtFrameEnd();
    return popup;
}

bool LevelUp::initWithLevel(cove::Menu* menu, cove::Layer* layer, int levelNumber) {
    if (!cove::Layer::init()) return false;
    hostLayer = layer;
    level = levelNumber;

    touchListener = listenToTouches(this);
    // The listener is registered already, but touches do not count until showLevel() reaches the
    // star result.
    touchReady = false;

    levelLayout = cove::loadLayout(kLayout);
    if (menu) {
        menu->setEnabled(false);
        menu->setVisible(false);
    }
    levelLayout->setPosition(kCentre);
    levelLayout->setAnchor({0.5f, 0.5f});
    levelLayout->setScale(1.0f);
    addChild(levelLayout, 15);
    levelLayout->setGlobalZOrder(10.0f);

    levelTimeline = cove::loadTimeline(kLayout);
    levelLayout->runAction(levelTimeline);

    panelNode = layoutChild(levelLayout, "bg");
    homeNode = layoutChild(panelNode, "home");
    nextNode = layoutChild(panelNode, "next");
    refreshNode = layoutChild(panelNode, "refresh");

    // A layout without a sprite named "levelNo" simply shows no number picture from here.
    if (auto* number = dynamic_cast<cove::Sprite*>(layoutChild(panelNode, "levelNo")))
        number->setImage(levelNumberImage(level));

    for (int i = 0; i < 3; ++i) {
        starBursts[i] = layoutEmitter(panelNode, kBurstNames[i]);
        if (starBursts[i]) starBursts[i]->stop();
    }
    return true;
}

namespace {
// Finishes in the frame after the one it starts in, whatever the frames' length: the star result
// follows "enter" one step of the loop later, where a zero wait would finish in the same frame.
class NextFrame : public cove::Action {
public:
    // Resetting the flag lets the same action be run again from the beginning.
    void start(cove::Node* target) override {
        Action::start(target);
        started_ = false;
    }
    // True means finished, and dt hands back the time left over. With frames of 16 ms, the first
    // step uses up all 16 and stays unfinished; the second finishes at once and passes its 16 ms
    // on.
    bool step(float& dt) override {
        if (started_) return true;  // all of this frame's time goes on to what follows
        started_ = true;
        dt = 0;
        return false;
    }

private:
    bool started_ = false;
};

cove::Action* nextFrame() {
    auto* a = new NextFrame;
    a->releaseAtFrameEnd();  // a sequence takes hold of it, as of the engine's own actions
    return a;
}
}  // namespace

void LevelUp::showLevel() {
    using namespace cove::act;
    runAction(sequence({call([this] {
                            playEffect(kCheer, false);
                            levelTimeline->play("enter", false);
                        }),
                        nextFrame(), call([this] {
                            touchReady = true;
                            // The remainder is 0 or 1, so the count is 1 or 2 and the timeline
                            // plays "star1" or "star2".
                            int stars = std::rand() % 2 + 1;
                            levelTimeline->play("star" + std::to_string(stars), false);
                            // Runs as a sequence of its own beside the outer one. The first burst
                            // goes off for either result, the second only for two stars.
                            runAction(sequence({wait(0), call([this] {
                                                    if (starBursts[0]) starBursts[0]->restart();
                                                }),
                                                wait(0), call([this, stars] {
                                                    if (stars == 2 && starBursts[1]) starBursts[1]->restart();
                                                }),
                                                wait(0)}));
                        })}));
}

void LevelUp::runSceneNumber(unsigned) {}

bool LevelUp::onTouchBegan(cove::Touch& touch) {
    // Under the exit dialog (and until its reopening) the popup is frozen with the scene it lies on.
    if (!touchReady || sceneTouchHeld()) return false;
    // The buttons are children of the panel, so the point is taken into the panel's space, where
    // their boxes are measured. This holds wherever the layout is placed and however it is scaled.
    cove::Vec2 p = panelNode->toNodeSpace(touch.location);
    if (inside(homeNode, p)) {
        // The scene is left, the popup first: it is not in the picture the scene is held as.
        startLeaving(kSelectionEffect);
        removeFromParent(true);
        runScene(RoadStop::mainMenu);
        return false;
    }
    // Sounds for any tap that is not on home, even one that hits no button.
    playEffect(kSelectionEffect, false);
    if (inside(refreshNode, p) || inside(nextNode, p)) {
        // The copied list holds the handlers by Ptr, which keeps them alive across removeAll()
        // until they are registered again.
        std::vector<cove::Ptr<cove::InputHandler>> before = runtime().input().registered();
        runtime().input().removeAll();
        closeAndGiveBack(before);
    }
    return false;
}

// Expects a router that has just been emptied; otherwise the handlers in `before` would be
// registered twice. They go back in the order in which they were listed.
void LevelUp::closeAndGiveBack(const std::vector<cove::Ptr<cove::InputHandler>>& before) {
    cove::InputRouter& router = runtime().input();
    for (const cove::Ptr<cove::InputHandler>& h : before) {
        if (cove::Node* node = h->node()) {
            // Handlers on the popup or anything inside it are left out, since those nodes are
            // about to go.
            if (!within(node, this)) router.addForNode(h.get(), node);
        } else if (h->fixedPriority() != 0) {
            router.addWithPriority(h.get(), h->fixedPriority());
        }
    }
    // Comes last because the loop still compares nodes with the popup and walks up through its
    // tree.
    removeFromParent(true);
}

}  // namespace velvet
