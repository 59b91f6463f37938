#pragma once
// The makeup table, the third salon station: the chosen girl with the hair from the salon,
// an item tray of lipsticks, eye shades, blushes, necklaces and earrings, and two tools
// (an applicator and a cheek brush) that rub the eye shade and the blush in. Each landed
// item is stored under its category's key for the wardrobe; a photo once something is on.

#include <string>
#include <vector>

#include "game/stations/idle_hint.h"
#include "game/stations/tool_steps.h"
#include "game/stations/tray_station.h"

namespace velvet {

class GamePlayScenceMakeUp : public SalonStation<GamePlayScenceMakeUp> {
public:
    /// The rubbing tools, in the order a touch tests them: the cheek brush (brushTool on
    /// "chickbrush", brushTarget, brushStageOn, brushDragging, brushContacts) rubs the blush in, the
    /// applicator (lipstickTool on "lipstick", lipstickTarget, lipstickStageOn, ...) the eye shade.
    enum Step { kBrush, kApplicator };
    static const std::vector<ToolStep<GamePlayScenceMakeUp>>& stepRows();
    /// What each tool is doing, and its nodes.
    const ToolSteps<GamePlayScenceMakeUp>& steps() const { return steps_; }

    /// A physics scene holding a new makeup layer for its world.
    static cove::Scene* createScene() { return cove::sceneHolding<GamePlayScenceMakeUp>(); }
    explicit GamePlayScenceMakeUp(cove::PhysicsWorld* world) : world_(world) {}
    const char* typeName() const override { return "GamePlayScenceMakeUp"; }

    bool init() override;
    bool onTouchBegan(cove::Touch& touch);
    void onTouchMoved(cove::Touch& touch) { steps_.moved(toNodeSpace(touch.location)); }
    void onTouchEnded(cove::Touch&) { steps_.ended(); }

    // setup(): the cover, layout, girl, buttons (capture, home, sound, the hint hand), emitters
    // ("celebration", "sweepA", "sweepB", the layout's "p2" to "p5"), the physics world with its
    // edge box and contact hooks, the exit dialog.

    /// The waiting applicator or brush (null while one is held), else the tray's next (see
    /// nextInTray), else next once every category is on.
    cove::Node* nextUseful() const;
    /// The photo's completion: the buttons and the tray come back (the save sound only when
    /// the file was written).
    void onScreenShot(bool succeeded, const std::string& path);

    /// The parts the tray dresses (categoryTargets: lips, eye shade, face shade, necklace, first
    /// earring; the second earring with the first) and the salon's hair.
    MakeupParts parts;
    cove::Node* trayPanel = nullptr;
    cove::TimelineAction* trayTimeline = nullptr;
    /// The tray: category buttons, grid, thumbnails, the open category and the picked item.
    ItemTray tray;

private:
    /// The photo of the capture button (see takePhoto in game/stations/photo.h).
    void photo();
    /// The station's reaction to an item that landed.
    void arrived(int category, int item);
    /// A category was pressed: the hint hand and both tools hidden, the tools closed and put at rest.
    void park();
    /// An item was picked: its category's tool comes out, its shade from transparent.
    void prepare();
    /// Tool `k` taken, finished, let go of.
    void takeShade(int k);
    void shadeDone(int k);
    void letGo(int k);

    cove::PhysicsWorld* world_ = nullptr;
    ToolSteps<GamePlayScenceMakeUp> steps_;
    /// Whether an item of each category has landed this visit.
    bool dressed_[ItemTray::kCategories] = {};
};

}  // namespace velvet
