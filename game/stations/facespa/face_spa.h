#pragma once
// The face spa, the first salon station: the chosen girl close up, treated with six
// tools in a fixed order (pimple remover, soap, shower, towel, cream jar, massage hand).
// Each finished treatment opens the next one; nothing is stored, so every visit starts over.

#include <vector>

#include "game/stations/tool_steps.h"

namespace velvet {

class GamePlaySceneFaceSpa : public SalonStation<GamePlaySceneFaceSpa> {
public:
    /// A plain scene holding a new face spa layer (empty when the layer cannot be made).
    static cove::Scene* createScene() { return cove::sceneHolding<GamePlaySceneFaceSpa>(); }
    const char* typeName() const override { return "GamePlaySceneFaceSpa"; }

    bool init() override;
    bool onTouchBegan(cove::Touch& touch);

    /// The steps in their order (the rows in face_spa.cpp), with the flags each one's state
    /// was once kept in: steps().stageOn(k), steps().dragging(k), steps()[k].inHand and, where
    /// the tool waits as another node, steps()[k].button.
    enum Step {
        kPimple,   // pimpleStageOn, pimpleDragging, pimpleTool
        kSoap,     // soapStageOn, soapDragging, soapInHand, soapTool, foamEmitter
        kShower,   // showerStageOn, showerDragging, showerInHand, showerTool, showerSpray
        kTowel,    // towelStageOn, towelDragging, towelInHand, towelTool
        kCream,    // creamStageOn, creamJar
        kMassage,  // massageStageOn, massageDragging, massageHand, massageContactCount, creamSparkles
    };
    /// What each step is doing, and its nodes.
    ToolSteps<GamePlaySceneFaceSpa>& steps() { return steps_; }
    const ToolSteps<GamePlaySceneFaceSpa>& steps() const { return steps_; }
    /// The rows, one a step, in order.
    static const std::vector<ToolStep<GamePlaySceneFaceSpa>>& stepRows();
    /// A move and a release (or a cancel) go to the steps.
    void onTouchMoved(cove::Touch& touch) { steps_.moved(toNodeSpace(touch.location)); }
    void onTouchEnded(cove::Touch&) { steps_.ended(); }
    // setup(): the cover, layout, girl, buttons ("home", "next", the sound button), emitters ("trail",
    // the bursts "star", "n1", "n2", the layout's "p2" to "p5") and the exit dialog.

    /// The open step's tool (null while one is held, or between steps), else next once the massage is done.
    cove::Node* nextUseful() const;

    cove::Sprite* faceTarget = nullptr;
    cove::Sprite* massageMeter = nullptr;
    cove::Node* pimples[3] = {};
    /// Contacts each pimple has had; the pimple row's `contacts`th removes it.
    int pimpleContacts[3] = {};
    bool pimpleRemoved[3] = {};
    cove::Node* girlSoapLayer = nullptr;
    cove::Node* girlDropLayer = nullptr;
    cove::Node* backgroundNode = nullptr;
    cove::TimelineAction* backgroundTimeline = nullptr;
    cove::Emitter* pimpleSparkles[3] = {};

private:
    void rubPimples(cove::Vec2 p);
    /// Stops the sparkles of every pimple but `k` (-1: all of them).
    void sparkle(int k);
    /// The soap's log markers, before its move and at its contact.
    void soapMoving(cove::Vec2 p);
    void soapTouched();
    void takeCream();
    void massaged();

    ToolSteps<GamePlaySceneFaceSpa> steps_;
    /// Whether the foam was running before the soap's latest move (for the move's log lines).
    bool foaming_ = false;
};

}  // namespace velvet
