#pragma once
// The level-up popup: the finished level's number, a one- or two-star result with star
// bursts, and home, refresh and next buttons.

#include <vector>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/widgets/menu.h"
#include "game/app/music.h"

namespace velvet {

class LevelUp : public cove::Layer, public Music {
public:
    /// The same as create().
    static LevelUp* createLevelUp(cove::Menu* menu, cove::Layer* layer, int level);
    /// A popup for `level` over `layer` (frame-released); `menu`, when given, is disabled and hidden for good.
    static LevelUp* create(cove::Menu* menu, cove::Layer* layer, int level);
    const char* typeName() const override { return "LevelUp"; }

    /// Initialisation with the menu to put away, the layer below and the level number.
    bool initWithLevel(cove::Menu* menu, cove::Layer* layer, int level);
    /// Plays the result: the entry, then one or two stars at random; touches count from then on.
    void showLevel();
    /// Nothing to do.
    void runSceneNumber(unsigned);
    /// Touch begin: a button closes the popup; the touch is never claimed.
    bool onTouchBegan(cove::Touch& touch);

    cove::Layer* hostLayer = nullptr;
    int level = 0;
    cove::TouchHandler* touchListener = nullptr;
    bool touchReady = false;
    cove::Node* levelLayout = nullptr;
    cove::TimelineAction* levelTimeline = nullptr;
    cove::Node* panelNode = nullptr;
    cove::Node* homeNode = nullptr;
    cove::Node* nextNode = nullptr;
    cove::Node* refreshNode = nullptr;
    cove::Emitter* starBursts[3] = {nullptr, nullptr, nullptr};

private:
    /// Closes the popup and registers again the listeners that were there before the button,
    /// except the popup's own.
    void closeAndGiveBack(const std::vector<cove::Ptr<cove::InputHandler>>& before);
};

/// The picture of a level's number on the popup: "levelupNumebrs/7.png" for level 7.
std::string levelNumberImage(int level);

}  // namespace velvet
