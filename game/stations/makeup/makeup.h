#pragma once
// The makeup table, the third salon station: the chosen girl with the hair from the salon,
// an item tray of lipsticks, eye shades, blushes, necklaces and earrings, and two tools
// (an applicator and a cheek brush) that rub the eye shade and the blush in. Each landed
// item is stored under its category's key for the wardrobe; a photo once something is on.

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

class GamePlayScenceMakeUp : public cove::Layer, public loadAd {
public:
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
    void onTouchCancelled(cove::Touch& touch);

    /// The cover, layout, girl, buttons (capture, home, sound, the hint hand), emitters
    /// ("celebration", "sweepA", "sweepB", the layout's "p2" to "p5"), the physics world with its
    /// edge box and contact hooks, the exit dialog.
    const StationSetup& setup() const { return setup_; }
    /// The tray's grid: show the open category, or hide it and slide it out.
    void gridFun() { tray.gridFun(); }
    void gridFunOut() { tray.gridFunOut(); }
    /// The flying item (see ItemTray::updateTexture).
    void updateTexture(int category, const std::string& file, cove::Sprite* target, cove::Vec2 start) {
        tray.updateTexture(category, file, target, start);
    }
    /// The photo's completion: the buttons and the tray come back (the save sound only when
    /// the file was written).
    void onScreenShot(bool succeeded, const std::string& path);

    cove::Sprite* lipsSprite = nullptr;
    cove::Sprite* eyeShadeSprite = nullptr;
    cove::Sprite* faceShadeSprite = nullptr;
    cove::Sprite* necklaceSprite = nullptr;
    cove::Sprite* earRing1Sprite = nullptr;
    cove::Sprite* earRing2Sprite = nullptr;
    cove::Node* lipstickTool = nullptr;
    cove::Node* lipstickTarget = nullptr;
    cove::Node* brushTool = nullptr;
    cove::Node* brushTarget = nullptr;
    bool lipstickStageOn = false, lipstickDragging = false;
    int lipstickContacts = 0;
    bool brushStageOn = false, brushDragging = false;
    int brushContacts = 0;
    cove::Sprite* hairSprite = nullptr;
    cove::Node* trayPanel = nullptr;
    cove::TimelineAction* trayTimeline = nullptr;
    /// The tray: category buttons, grid, thumbnails, the open category and the picked item.
    ItemTray tray;

private:
    /// Leaves for `next`: the listeners go first, so the new scene's own survive.
    void leave(cove::Scene* (*next)());
    /// The photo of the capture button (see takePhoto in game/stations/photo.h).
    void photo();
    /// Shows the picked category's tool and starts its shade from transparent.
    void prepareTool();
    /// One counted move of a held tool over its target: the shade grows, or is finished.
    void rub(bool brush);
    void releaseTool(bool brush);
    /// The station's reaction to an item that landed.
    void arrived(int category, int item);

    cove::PhysicsWorld* world_ = nullptr;
    StationSetup setup_;
};

}  // namespace velvet
