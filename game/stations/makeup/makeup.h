#pragma once
// The makeup table, the third salon station: the chosen girl with the hair from the salon,
// an item tray of lipsticks, eye shades, blushes, necklaces and earrings, and two tools
// (an applicator and a cheek brush) that rub the eye shade and the blush in. Each landed
// item is stored under its category's key for the wardrobe; a photo once something is on.

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/scene/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"
#include "game/stations/idle_hint.h"
#include "game/stations/makeup/item_tray.h"
#include "game/stations/makeup/shade_tools.h"
#include "game/stations/station_setup.h"
#include "game/stations/tray_station.h"

namespace velvet {

class GamePlayScenceMakeUp : public cove::Layer, public loadAd {
public:
    /// The rows, in the order a touch tests them: the cheek brush (brushTool on "chickbrush",
    /// brushTarget, brushStageOn, brushDragging, brushContacts) rubs the blush in, the applicator
    /// (lipstickTool on "lipstick", lipstickTarget, lipstickStageOn, ...) the eye shade.
    static const std::vector<ShadeTool> kShadeTools;
    static constexpr int kBrush = 0, kApplicator = 1;

    /// A physics scene holding a new makeup layer for its world.
    static cove::Scene* createScene();
    explicit GamePlayScenceMakeUp(cove::PhysicsWorld* world) : world_(world) {}
    const char* typeName() const override { return "GamePlayScenceMakeUp"; }

    bool init() override;
    void onEntered() override {
        setup_.enterLayer();
        idle_.attach(
            *this, *this, [this] { return nextUseful(); }, setup_.hintHand());
    }
    void onTransitionFinished() override { setup_.finishTransition(); }
    bool onTouchBegan(cove::Touch& touch);
    void onTouchMoved(cove::Touch& touch);
    void onTouchEnded(cove::Touch& touch);

    /// The cover, layout, girl, buttons (capture, home, sound, the hint hand), emitters
    /// ("celebration", "sweepA", "sweepB", the layout's "p2" to "p5"), the physics world with its
    /// edge box and contact hooks, the exit dialog.
    const StationSetup& setup() const { return setup_; }
    /// The hand that points at nextUseful() after five seconds without a touch.
    const IdleHint& idleHint() const { return idle_; }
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
    /// Rubbing tool `k` (kBrush, kApplicator): its nodes and state.
    const ShadeStep& shadeStep(int k) const { return shades_[k]; }

private:
    /// Leaves for `next`: the listeners go first, so the new scene's own survive.
    /// The photo of the capture button (see takePhoto in game/stations/photo.h).
    void photo();
    /// The station's reaction to an item that landed.
    void arrived(int category, int item);

    cove::PhysicsWorld* world_ = nullptr;
    StationSetup setup_;
    ShadeTools shades_;
    IdleHint idle_;
    /// Whether an item of each category has landed this visit.
    bool dressed_[ItemTray::kCategories] = {};
};

}  // namespace velvet
