#pragma once
// The hair salon, the second salon station: the chosen girl's head over a tray of five tool
// buttons, worked in a fixed order (cut, wash, dry, choose a style, comb, choose a colour,
// brush it in). The style and colour are stored for the makeup and dress-up stations; a
// camera button takes a photo at any step.

#include <string>
#include <vector>

#include "game/stations/tool_steps.h"

namespace velvet {

class GamePlaySceneHairStyle : public SalonStation<GamePlaySceneHairStyle> {
public:
    /// A plain scene holding a new hair salon layer (empty when the layer cannot be made).
    static cove::Scene* createScene() { return cove::sceneHolding<GamePlaySceneHairStyle>(); }
    const char* typeName() const override { return "GamePlaySceneHairStyle"; }

    bool init() override;
    bool onTouchBegan(cove::Touch& touch);
    /// The photo's completion: buttons back, the gate open, the save sound when it was written.
    void onScreenShot(bool succeeded, const std::string& file);

    /// The steps in their order (the rows in hair_salon.cpp), with the flags each one's state
    /// was once kept in: steps().stageOn(k), steps().dragging(k), steps()[k].inHand.
    enum Step {
        kScissors,  // scissorsStageOn, scissorsDragging, scissorsTool
        kShower,    // showerStageOn, showerDragging, showerTool, showerSpray
        kDryer,     // dryerStageOn, dryerDragging, dryerTool, dryerAir
        kStyle,     // styleButtonOn
        kComb,      // combStageOn, combDragging, combTool
        kColour,    // colourButtonOn
        kBrush,     // brushStageOn, brushDragging, brushTool
    };
    /// What each step is doing, and its nodes.
    ToolSteps<GamePlaySceneHairStyle>& steps() { return steps_; }
    const ToolSteps<GamePlaySceneHairStyle>& steps() const { return steps_; }
    /// The rows, one a step, in order.
    static const std::vector<ToolStep<GamePlaySceneHairStyle>>& stepRows();
    /// A move and a release (or a cancel) go to the steps.
    void onTouchMoved(cove::Touch& touch) { steps_.moved(toNodeSpace(touch.location)); }
    void onTouchEnded(cove::Touch&) { steps_.ended(); }
    // setup(): the cover, layout, girl, buttons ("home", "capture", the sound button, the hint hand),
    // emitters ("trail", the bursts "n1" to "n3", the layout's "p2" to "p5") and the exit dialog.

    /// The open panel's first choice, else the open step's tool (null while one is held, or between
    /// steps), else next once the colour is brushed in.
    cove::Node* nextUseful() const;

    cove::Node* toolButtons[5] = {};
    cove::Node* toolButtonIcons[5] = {};
    cove::Node* styleGrid = nullptr;
    cove::Node* styleChoices[6] = {};
    cove::Node* colourGrid = nullptr;
    cove::Node* hairsLayer = nullptr;
    cove::Node* hair1Layer = nullptr;
    cove::Node* hairDropLayer = nullptr;
    cove::Node* hairCombLayer = nullptr;
    cove::Node* hairCut1Layer = nullptr;
    cove::Node* hairCut2Layer = nullptr;
    cove::Node* hairRoughLayer = nullptr;
    cove::Node* colourChoices[6] = {};
    bool styleChoiceOn[6] = {};
    bool colourChoiceOn[6] = {};
    int chosenStyle = 0;

private:
    void openStyleGrid();
    void chooseStyle(int k);
    void openColourGrid();
    void chooseColour(int k);
    /// A choice made: the panel `grid` hidden, and a moment later its choices off and `next` open.
    void chosen(cove::Node* grid, bool (&on)[6], Step next);
    /// Chooses the first choice at `p` whose flag is on, by its number (1..6).
    void choose(cove::Vec2 p, const bool (&on)[6], cove::Node* const (&choices)[6],
                void (GamePlaySceneHairStyle::*pick)(int));
    /// The tray buttons with their icons, then home, capture and next: hidden for a photo.
    std::vector<cove::Node*> photoButtons() const;
    void takePicture();
    void cut();

    ToolSteps<GamePlaySceneHairStyle> steps_;
    /// Whether the style panel was showing when the last photo hid it.
    bool styleGridWasShown_ = false;
};

}  // namespace velvet
