#pragma once
// The makeup table, the third salon station: the chosen girl with the hair from the salon,
// an item tray of lipsticks, eye shades, blushes, necklaces and earrings, and two tools
// (an applicator and a cheek brush) that rub the eye shade and the blush in. Each landed
// item is stored under its category's key for the wardrobe; a photo once something is on.

#include <cstdint>
#include <string>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/scene/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"
#include "game/stations/makeup/item_tray.h"
#include "game/stations/station_setup.h"
#include "game/stations/tray_station.h"

namespace velvet {

/// One of the makeup table's two rubbing tools, as a row. A pick in its tray `category` shows
/// the `tool` (a layout child) with the picture `images` + n + ".png" for item n, pulsing at
/// `rest`, and starts the shade from transparent (`closesGrid`: the pick slides the grid out).
/// Held, it shows the hint hand at `hintAt` (null: where the hand last stood); each move that
/// meets `target` is a contact (a rubbing sound every `pace`th) and raises the shade's opacity by
/// one, and the `contacts`th finishes it: the shade at `finalOpacity`, the tool hidden and flown
/// home in `homeFlight`, the layout emitter `burst` restarted, the girl's `dance` played once.
struct ShadeTool {
    const char* name;  // as tests and the log name it
    int category;
    const char *tool, *target, *images;
    cove::Vec2 rest;
    int contacts, pace;
    std::uint8_t finalOpacity;
    float homeFlight;
    const char *burst, *dance;
    const cove::Vec2* hintAt;
    bool closesGrid;
};

/// A rubbing tool's nodes and what it is doing now.
struct ShadeStep {
    const ShadeTool* row = nullptr;
    cove::Node* tool = nullptr;
    const cove::Node* target = nullptr;
    /// The girl's part the tool rubs in.
    cove::Sprite* shade = nullptr;
    /// It waits at rest and may be taken.
    bool stageOn = false;
    /// It is on the finger.
    bool dragging = false;
    /// Contacts counted towards its finish (the shade's opacity rises with them).
    int contacts = 0;
};

class GamePlayScenceMakeUp : public cove::Layer, public loadAd {
public:
    /// The rows, in the order a touch tests them: the cheek brush (brushTool on "chickbrush",
    /// brushTarget, brushStageOn, brushDragging, brushContacts) rubs the blush in, the applicator
    /// (lipstickTool on "lipstick", lipstickTarget, lipstickStageOn, ...) the eye shade.
    static const ShadeTool kShadeTools[2];
    static constexpr int kBrush = 0, kApplicator = 1;

    /// A physics scene holding a new makeup layer for its world.
    static cove::Scene* createScene();
    explicit GamePlayScenceMakeUp(cove::PhysicsWorld* world) : world_(world) {}
    const char* typeName() const override { return "GamePlayScenceMakeUp"; }

    bool init() override;
    void onEntered() override;
    void onTransitionFinished() override;
    bool onTouchBegan(cove::Touch& touch);
    void onTouchMoved(cove::Touch& touch);
    void onTouchEnded(cove::Touch& touch);

    /// The cover, layout, girl, buttons (capture, home, sound, the hint hand), emitters
    /// ("celebration", "sweepA", "sweepB", the layout's "p2" to "p5"), the physics world with its
    /// edge box and contact hooks, the exit dialog.
    const StationSetup& setup() const { return setup_; }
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
    const ShadeStep& shadeStep(int k) const { return shadeSteps_[k]; }

private:
    /// Leaves for `next`: the listeners go first, so the new scene's own survive.
    void leave(cove::Scene* (*next)());
    /// The photo of the capture button (see takePhoto in game/stations/photo.h).
    void photo();
    /// Shows the picked category's tool and starts its shade from transparent.
    void prepareTool();
    /// A touch began at `p` on tool `s`'s box while it waits: it is taken.
    void take(ShadeStep& s);
    /// One counted move of a held tool over its target: the shade grows, or is finished.
    void rub(ShadeStep& s);
    /// The finger went up: the held tool flies back and waits again.
    void release(ShadeStep& s);
    /// The station's reaction to an item that landed.
    void arrived(int category, int item);

    cove::PhysicsWorld* world_ = nullptr;
    StationSetup setup_;
    ShadeStep shadeSteps_[2];
};

}  // namespace velvet
