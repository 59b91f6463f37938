#pragma once
// The character selection: five girls on two pages, "next" and "back" page
// buttons, and a home button back to the main menu.

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"

namespace velvet {

class exitMenu;

class GamePlaySceneLevelSelection : public cove::Layer, public loadAd {
public:
    /// A plain scene holding a new selection layer.
    static cove::Scene* createScene();
    /// A new selection layer (frame-released), or null when it cannot be built.
    static GamePlaySceneLevelSelection* create();
    const char* typeName() const override { return "GamePlaySceneLevelSelection"; }

    bool init() override;
    void onEntered() override;
    void onTransitionFinished() override;
    bool onTouchBegan(cove::Touch& touch);
    void onTouchMoved(cove::Touch& touch);
    void onTouchEnded(cove::Touch& touch);
    void onTouchCancelled(cove::Touch& touch);
    void onAcceleration(const cove::Acceleration& a);

    cove::Node* selectionLayout = nullptr;
    cove::TimelineAction* selectionTimeline = nullptr;
    cove::Node* titleNode = nullptr;
    cove::TimelineAction* titleTimeline = nullptr;
    cove::Node* startsNode = nullptr;
    cove::TimelineAction* startsTimeline = nullptr;
    cove::Emitter* starTitleParticle = nullptr;
    cove::Node* european = nullptr;
    cove::Node* african = nullptr;
    cove::Node* asian = nullptr;
    cove::Node* russian = nullptr;
    cove::Node* american = nullptr;
    cove::Node* nextNode = nullptr;
    cove::Node* backNode = nullptr;
    cove::Sprite* homeButton = nullptr;
    cove::Emitter* touchTrail = nullptr;
    bool nextEnabled = false;
    bool backEnabled = false;
    exitMenu* exitDialog = nullptr;
};

}  // namespace velvet
