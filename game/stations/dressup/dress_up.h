#pragma once
// The dress-up wardrobe, the last salon station: the chosen girl with the hair from the salon and
// the makeup from the makeup table, dressed from an item tray in five categories (dress, cap,
// purse, shoes, glasses). Once all five are on, the submit button pulses; it takes the final
// photo, shown in a picture frame with a save and a cross button. A camera button takes a photo
// at any time after the first pick; the home button leads back to the main menu.

#include <string>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"
#include "game/stations/makeup/item_tray.h"

namespace velvet {

class exitMenu;

class GamePlaySceneDressUp : public cove::Layer, public loadAd {
public:
    static constexpr int kCategories = ItemTray::kCategories;

    /// A physics scene holding a new wardrobe layer for its world.
    static cove::Scene* createScene();
    /// A new wardrobe layer for `world` (frame-released), or null when it cannot be built.
    static GamePlaySceneDressUp* create(cove::PhysicsWorld* world);
    explicit GamePlaySceneDressUp(cove::PhysicsWorld* world) : world_(world) {}
    const char* typeName() const override { return "GamePlaySceneDressUp"; }

    bool init() override;
    void onEntered() override;
    void onTransitionFinished() override;
    bool onTouchBegan(cove::Touch& touch);
    void onTouchMoved(cove::Touch& touch);
    void onTouchEnded(cove::Touch& touch);
    void onTouchCancelled(cove::Touch& touch);
    void onAcceleration(const cove::Acceleration& a);
    bool onContactBegin(cove::Contact& c);
    bool onContactPreSolve(cove::Contact& c);
    void onContactPostSolve(cove::Contact& c);

    /// Stores the world and puts an edge box of the visible area on a node of the layer.
    void setPhyWorld(cove::PhysicsWorld* world);
    /// Adds the capture, home and sound buttons, the emitters and the picture frame.
    void LoadButton();
    void gridFun() { tray.gridFun(); }
    void gridFunOut() { tray.gridFunOut(); }
    void updateTexture(int category, const std::string& file, cove::Sprite* target, cove::Vec2 start) {
        tray.updateTexture(category, file, target, start);
    }
    /// The in-between photo's completion: the buttons and the grid come back.
    void onScreenShot(bool succeeded, const std::string& path);
    /// The final photo's completion: the frame comes in with the new picture, or (when nothing
    /// was written) the buttons come back.
    void onScreenShot1(bool succeeded, const std::string& path);

    cove::PhysicsWorld* physicsWorld = nullptr;
    exitMenu* exitDialog = nullptr;
    cove::Sprite* homeButton = nullptr;
    cove::Sprite* captureButton = nullptr;
    cove::Node* submitButton = nullptr;
    cove::Sprite* dressSprite = nullptr;
    cove::Sprite* capSprite = nullptr;
    cove::Sprite* purseSprite = nullptr;
    cove::Sprite* shoesSprite = nullptr;
    cove::Sprite* glassesSprite = nullptr;
    cove::Sprite* earRing1Sprite = nullptr;
    cove::Sprite* earRing2Sprite = nullptr;
    cove::Sprite* lipsSprite = nullptr;
    cove::Sprite* eyeShadeSprite = nullptr;
    cove::Sprite* faceShadeSprite = nullptr;
    cove::Sprite* necklaceSprite = nullptr;
    cove::Sprite* hairSprite = nullptr;
    cove::Node* layoutRoot = nullptr;
    cove::Node* girlNode = nullptr;
    cove::TimelineAction* layoutTimeline = nullptr;
    /// Plays "faceMove", "lens", "face" and "enjoy".
    cove::TimelineAction* girlFaceTimeline = nullptr;
    /// Plays "Breathing", beside the other one.
    cove::TimelineAction* girlBreathTimeline = nullptr;
    /// One per category, set when an item of it has landed.
    bool categoryDone[kCategories] = {};
    /// All five categories are dressed: submit takes the final photo.
    bool submitEnabled = false;
    cove::Node* snapshotRoot = nullptr;
    cove::Sprite* snapshotPicture = nullptr;
    cove::Node* saveButton = nullptr;
    cove::Node* crossButton = nullptr;
    cove::TimelineAction* snapshotTimeline = nullptr;
    cove::Emitter* celebrationEmitter = nullptr;
    cove::Emitter* sweepEmitterA = nullptr;
    cove::Emitter* sweepEmitterB = nullptr;
    /// By category reaction: "p3", the cap's burst, "p2", "p5" (shoes and glasses).
    cove::Emitter* rewardEmitters[4] = {};
    /// The tray: category buttons, grid, thumbnails, the open category and the picked item.
    ItemTray tray;

private:
    void takeInBetweenPhoto();
    void takeFinalPhoto();
    /// Brings back what a photo hid: the category buttons, home, capture, submit, the sound button.
    void showButtons();
    void closeFrame(bool cross);
    /// The girl's reaction to a landed item of `category` (the category that flew).
    void arrived(int category);

    cove::PhysicsWorld* world_ = nullptr;
    bool submitPulsing_ = false;
};

}  // namespace velvet
