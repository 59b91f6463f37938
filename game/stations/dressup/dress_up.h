#pragma once
// The dress-up wardrobe, the last salon station: the chosen girl with the hair from the salon and
// the makeup from the makeup table, dressed from an item tray in five categories (dress, cap,
// purse, shoes, glasses). Once all five are on, the submit button pulses; it takes the final
// photo, shown in a picture frame with a save and a cross button. A camera button takes a photo
// at any time after the first pick; the home button leads back to the main menu.

#include <string>

#include "game/stations/idle_hint.h"
#include "game/stations/tray_station.h"

namespace velvet {

class GamePlaySceneDressUp : public SalonStation<GamePlaySceneDressUp> {
public:
    static constexpr int kCategories = ItemTray::kCategories;

    /// A physics scene holding a new wardrobe layer for its world.
    static cove::Scene* createScene() { return cove::sceneHolding<GamePlaySceneDressUp>(); }
    explicit GamePlaySceneDressUp(cove::PhysicsWorld* world) : world_(world) {}
    const char* typeName() const override { return "GamePlaySceneDressUp"; }

    bool init() override;
    bool onTouchBegan(cove::Touch& touch);

    // setup(): the cover, layout, girl (her "Breathing" on girlTimeline(), "faceMove", "lens", "face" and
    // "enjoy" on lensTimeline()), buttons (capture, home, sound), emitters ("celebration",
    // "sweepA", "sweepB", the cap's burst "cap" and the layout's "p2", "p3", "p5"), the physics
    // world with its edge box and contact hooks, the exit dialog.

    /// Save while the frame shows, home once it is closed, submit once the outfit is complete,
    /// else the tray's next (see nextInTray).
    cove::Node* nextUseful() const;
    /// The in-between photo's completion: the buttons and the grid come back.
    void onScreenShot(bool succeeded, const std::string& path);
    /// The final photo's completion: the frame comes in with the new picture, or (when nothing
    /// was written) the buttons come back.
    void onScreenShot1(bool succeeded, const std::string& path);

    cove::Node* submitButton = nullptr;
    cove::Sprite* dressSprite = nullptr;
    cove::Sprite* capSprite = nullptr;
    cove::Sprite* purseSprite = nullptr;
    cove::Sprite* shoesSprite = nullptr;
    cove::Sprite* glassesSprite = nullptr;
    /// What the makeup table dressed (shown with its choices) and the salon's hair.
    MakeupParts parts;
    /// Whether an item of `category` has landed (categoryDone).
    bool categoryDone(int category) const { return categoryDone_[category]; }
    /// All five categories are dressed: submit takes the final photo (submitEnabled).
    bool submitEnabled() const;
    cove::Node* snapshotRoot = nullptr;
    cove::Sprite* snapshotPicture = nullptr;
    cove::Node* saveButton = nullptr;
    cove::Node* crossButton = nullptr;
    cove::TimelineAction* snapshotTimeline = nullptr;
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
    /// Plays the girl's look `look` once on lensTimeline(), her eyes open.
    void react(const char* look);

    cove::PhysicsWorld* world_ = nullptr;
    bool categoryDone_[kCategories] = {};
    /// The early submit's wobble and sound.
    NotYetCue notYet_;
    /// Whether the final photo's frame is showing, and whether one has been closed.
    bool frameShown_ = false, frameClosed_ = false;
};

}  // namespace velvet
