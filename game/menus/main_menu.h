#pragma once
// The title screen: the girls, the play button, the rate button, the sound button.

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "game/app/music.h"

namespace velvet {

class exitMenu;

class MainMenu : public cove::Layer, public Music {
public:
    /// A physics scene holding a new main menu layer.
    static cove::Scene* createScene();
    /// A new main menu layer (frame-released), or null when it cannot be built.
    static MainMenu* create();
    const char* typeName() const override { return "MainMenu"; }

    bool init() override;
    void onEntered() override;
    void onTransitionFinished() override;
    bool onTouchBegan(cove::Touch& touch);
    void onTouchMoved(cove::Touch& touch);
    void onTouchEnded(cove::Touch& touch);
    void onTouchCancelled(cove::Touch& touch);
    void onAcceleration(const cove::Acceleration& a);

    cove::Node* mainLayout = nullptr;
    cove::TimelineAction* mainTimeline = nullptr;
    cove::Node* charactersNode = nullptr;
    cove::TimelineAction* charactersTimeline = nullptr;
    cove::Node* lightNode = nullptr;
    cove::TimelineAction* lightTimeline = nullptr;
    cove::Node* playNode = nullptr;
    cove::TimelineAction* playTimeline = nullptr;
    cove::Node* titleNode = nullptr;
    cove::TimelineAction* titleTimeline = nullptr;
    cove::Node* rateNode = nullptr;
    cove::Node* rateNode1 = nullptr;
    cove::Node* startsNode = nullptr;
    cove::Emitter* starTitleParticle = nullptr;
    cove::Emitter* playBurstParticle = nullptr;
    cove::Emitter* touchTrail = nullptr;
    cove::Emitter* wanderTrail = nullptr;
    cove::Node* edgeBody = nullptr;
    exitMenu* exitDialog = nullptr;
};

}  // namespace velvet
