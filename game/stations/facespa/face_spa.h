#pragma once
// The face spa, the first salon station: the chosen girl close up, treated with six
// tools in a fixed order (pimple remover, soap, shower, towel, cream jar, massage hand).
// Each finished treatment opens the next one; nothing is stored, so every visit starts over.

#include <vector>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"

namespace velvet {

class exitMenu;

class GamePlaySceneFaceSpa : public cove::Layer, public loadAd {
public:
    /// A plain scene holding a new face spa layer (empty when the layer cannot be made).
    static cove::Scene* createScene();
    /// A new face spa layer (frame-released), or null when it cannot be built.
    static GamePlaySceneFaceSpa* create();
    const char* typeName() const override { return "GamePlaySceneFaceSpa"; }

    bool init() override;
    void onEntered() override;
    void onTransitionFinished() override;
    bool onTouchBegan(cove::Touch& touch);
    void onTouchMoved(cove::Touch& touch);
    void onTouchEnded(cove::Touch& touch);
    void onTouchCancelled(cove::Touch& touch);
    void onAcceleration(const cove::Acceleration& a);

    cove::TouchHandler* touchListener = nullptr;
    exitMenu* exitDialog = nullptr;
    cove::Node* layoutRoot = nullptr;
    cove::Node* towelTool = nullptr;
    cove::Node* towelInHand = nullptr;
    cove::Node* soapTool = nullptr;
    cove::Node* showerTool = nullptr;
    cove::Node* showerInHand = nullptr;
    cove::Node* soapInHand = nullptr;
    cove::Node* dummyMarker = nullptr;
    cove::Node* pimpleTool = nullptr;
    cove::Node* creamJar = nullptr;
    cove::Sprite* faceTarget = nullptr;
    cove::Sprite* massageMeter = nullptr;
    cove::Node* girlNode = nullptr;
    cove::Node* pimples[3] = {};
    cove::Node* girlSoapLayer = nullptr;
    cove::Node* girlDropLayer = nullptr;
    cove::Sprite* nextButton = nullptr;
    cove::Sprite* homeButton = nullptr;
    cove::Node* massageHand = nullptr;
    cove::Node* backgroundNode = nullptr;
    bool pimpleStageOn = false, soapStageOn = false, showerStageOn = false, towelStageOn = false, creamStageOn = false,
         massageStageOn = false;
    bool pimpleDragging = false, soapDragging = false, showerDragging = false, towelDragging = false,
         massageDragging = false;
    bool pimpleRemoved[3] = {};
    int contactCount = 0;
    cove::TimelineAction* layoutTimeline = nullptr;
    cove::TimelineAction* backgroundTimeline = nullptr;
    cove::TimelineAction* girlTimeline = nullptr;
    int massageContactCount = 0;
    cove::Emitter* trailEmitter = nullptr;
    cove::Emitter* showerSpray = nullptr;
    cove::Emitter* foamEmitter = nullptr;
    cove::Emitter* creamSparkles = nullptr;
    cove::Emitter* starBurst = nullptr;
    cove::Emitter* burstN1 = nullptr;
    cove::Emitter* burstN2 = nullptr;
    cove::Emitter* layoutBursts[4] = {};
    cove::Emitter* pimpleSparkles[3] = {};

private:
    void rubPimples(cove::Vec2 p);
    void rubSoap(cove::Vec2 p);
    void rubShower(cove::Vec2 p);
    void sendBack(cove::Node* inHand, cove::Vec2 rest, cove::Node* atRest, const char* nextHint,
                  bool GamePlaySceneFaceSpa::*nextStage);
    void rubTowel(cove::Vec2 p);
    void rubMassage(cove::Vec2 p);

    /// The girl's "lens", beside her breathing rather than in place of it.
    cove::TimelineAction* lensTimeline_ = nullptr;
};

}  // namespace velvet
