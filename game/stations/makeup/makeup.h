#pragma once
// The makeup table, the third salon station: the chosen girl with the hair from the salon,
// an item tray of lipsticks, eye shades, blushes, necklaces and earrings, and two tools
// (an applicator and a cheek brush) that rub the eye shade and the blush in. Each landed
// item is stored under its category's key for the wardrobe; a photo once something is on.

#include <cstdint>
#include <string>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"
#include "game/stations/makeup/item_tray.h"
#include "game/stations/station_setup.h"

namespace velvet {

/// One of the makeup table's two rubbing tools, as a row: picked with an item of its category,
/// held and rubbed over its target until the shade is in.
struct ShadeTool {
    /// The tool as tests and the log name it.
    const char* name;
    /// The tray category whose pick brings the tool out.
    int category;
    /// The layout children: the tool and the target it is rubbed over.
    const char* tool;
    const char* target;
    /// The tool's picture for item n: folder + n + ".png".
    const char* images;
    /// Where it waits, pulsing, until taken, and flies back to.
    cove::Vec2 rest;
    /// The contact that finishes the shade; each one before raises its opacity by one from 0.
    int contacts;
    /// A rubbing sound on every `pace`th contact.
    int pace;
    /// The shade's opacity once finished.
    std::uint8_t finalOpacity;
    /// The flight home once finished.
    float homeFlight;
    /// The layout emitter that bursts, and the girl's dance, once finished.
    const char* burst;
    const char* dance;
    /// Where the hint hand shows while the tool is held (null: where it last stood).
    const cove::Vec2* hintAt;
    /// The pick slides the item grid out.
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
    /// A new makeup layer for `world` (frame-released), or null when it cannot be built.
    static GamePlayScenceMakeUp* create(cove::PhysicsWorld* world);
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

    cove::Sprite* lipsSprite = nullptr;
    cove::Sprite* eyeShadeSprite = nullptr;
    cove::Sprite* faceShadeSprite = nullptr;
    cove::Sprite* necklaceSprite = nullptr;
    cove::Sprite* earRing1Sprite = nullptr;
    cove::Sprite* earRing2Sprite = nullptr;
    cove::Sprite* hairSprite = nullptr;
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
