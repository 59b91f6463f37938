#pragma once
// The quit confirmation every scene carries: hidden until the back key, then a
// dimmed screen with "yes" (quit) and "no" (carry on).

#include <array>
#include <string>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/net/http_client.h"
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

    /// Initialisation with the owner's menu and layer.
    virtual bool initWithMenu(cove::Menu* menu, cove::Layer* layer);
    /// Builds the plain yes/no dialog.
    void loadDefault();
    /// Builds a dialog made in the promoted-app mode: parses the stored exit feed and, when the
    /// sheet's path is stored, adds the two tiles. No answer or a status other than 200 builds the
    /// plain dialog. Only the first call on a dialog builds anything.
    void onHttpRequestCompleted(cove::HttpClient* client, const cove::HttpResponse* response);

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

    /// How long a dialog made in the promoted mode waits for its build before it builds the plain one.
    static constexpr float kPromoBuildWaitSeconds = 3.0f;

private:
    /// Steps shared by both builds: the key listener, the dimmer, the layout and its buttons.
    void addKeyListener();
    void buildNodes();
    /// Promoted mode: asks the promotion client for the build and schedules the plain fall-back.
    void waitForPromoBuild();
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
};

}  // namespace velvet
