#pragma once
// The quit confirmation every scene carries: hidden until the back key, then a
// dimmed screen with "yes" (quit) and "no" (carry on).

#include <array>
#include <string>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/widgets/menu.h"

namespace velvet {

class exitMenu;

/// Makes the dialog every scene carries and adds it to `layer` the way every scene does:
/// global z-order 10, local z-order 30. Returns it (null when it could not be built).
exitMenu* addExitDialog(cove::Layer* layer);

class exitMenu : public cove::Layer {
public:
    /// Makes a dialog for `layer` (and `menu`, which may be null); null when it cannot be built.
    static exitMenu* createExitMenu(cove::Menu* menu, cove::Layer* layer);
    /// The same factory under its second name.
    static exitMenu* create(cove::Menu* menu, cove::Layer* layer) { return createExitMenu(menu, layer); }
    const char* typeName() const override { return "exitMenu"; }

    /// Initialisation with the owner's menu and layer. The dialog is built at once: with the two
    /// promoted-app tiles when "downloadExitImageComplete" is stored true, the stored feed names
    /// four apps and the stored sheet is a picture of at least 400 x 400; plain otherwise. A feed
    /// of this launch still on its way adds (or replaces) the tiles once its sheet is stored.
    virtual bool initWithMenu(cove::Menu* menu, cove::Layer* layer);
    /// Builds the plain yes/no dialog (the promoted one adds its tiles to it).
    void loadDefault();

    /// The entering transition's end means nothing to the dialog, nor to its children.
    void onTransitionFinished() override {}
    /// Touch begin: never claims the touch.
    bool onTouchBegan(cove::Touch& touch);
    /// Key released: the back key and Backspace open or close the dialog.
    void onKeyReleased(cove::KeyCode key);

    cove::TouchHandler* touchListener = nullptr;
    cove::KeyHandler* keyListener = nullptr;
    cove::Layer* ownerLayer = nullptr;
    cove::Menu* ownerMenu = nullptr;
    cove::Node* layoutRoot = nullptr;
    cove::TimelineAction* layoutTimeline = nullptr;
    cove::Node* dimmer = nullptr;
    cove::Node* textPanel = nullptr;
    cove::Node* yesButton = nullptr;
    cove::Node* noButton = nullptr;
    cove::Node* storeButton = nullptr;
    cove::Sprite* promoTile1 = nullptr;
    cove::Sprite* promoTile2 = nullptr;
    bool isOpen = false;
    bool onMainMenu = false;
    bool promoMode = false;
    bool inputLocked = false;
    int promoRow = 0;

    std::array<std::string, 9> feedFields;
    std::string promoAppId1;
    std::string promoAppId2;
    std::string promoAppId3;
    std::string promoAppId4;
    std::string exitImageUrl;

private:
    /// Steps of the build: the key listener, then the dimmer, the layout and its buttons.
    void addKeyListener();
    void buildNodes();
    /// Promoted mode: reads the stored exit feed into the ids and gives the stored sheet's path.
    /// False when the dialog cannot offer the apps: an id is empty, or the sheet is missing, is no
    /// picture or is smaller than its four 200 x 200 cells.
    bool readStoredPromotion(std::string& sheetPath);
    /// Takes away any tiles, then adds them again when the stored feed and sheet can be shown.
    void offerStoredPromotion();
    /// A feed of this launch has stored its apps and sheet: offered now, or once the panel has left.
    void promotionStored();
    /// Adds the two tiles, showing the sheet at `sheetPath`, to the panel.
    void addPromoTiles(const std::string& sheetPath);
    /// The package id a tile offers in the current row.
    const std::string& tileAppId(const cove::Sprite* tile) const;
    void openDialog();
    void closeDialog(bool clearVisibleNow);
    /// Hides the panel that has left the screen and lets go of its pictures.
    void putPanelAway();
    /// Shows the next row of the promoted-app picture on the tiles (promoted mode only).
    void rollPromoRow();
    /// Opens the promoted app of a touched tile (promoted mode only).
    void openPromoLink(cove::Sprite* tile);
    bool hit(cove::Node* button, cove::Vec2 point) const;

    cove::Sprite* promoCard = nullptr;
    /// Stored apps that wait for the panel to leave the screen.
    bool promotionWaiting = false;
};

}  // namespace velvet
