#pragma once
// The privacy notice popup: a panel with the notice on a white sheet and a close cross. Any
// scene can lay it over itself; it never claims a touch, so the scene below keeps answering.

#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/widgets/document_view.h"
#include "engine/widgets/menu.h"
#include "game/app/music.h"

namespace velvet {

class RssAppsPolicy : public cove::Layer, public Music {
public:
    /// The same as create().
    static RssAppsPolicy* createRssAppsPolicy(cove::Menu* menu, cove::Layer* layer);
    /// A popup for `layer` (frame-released); `menu`, when given, is disabled and hidden for good.
    static RssAppsPolicy* create(cove::Menu* menu, cove::Layer* layer);
    const char* typeName() const override { return "RssAppsPolicy"; }

    /// Initialisation with the menu to put away and the layer it lies over.
    bool initWithMenu(cove::Menu* menu, cove::Layer* layer);
    /// Builds the panel, the white sheet, the cross and, until the notice was closed once, the notice.
    void showpolicyBg();
    /// Nothing to do.
    void loadcookiesBg();
    /// The entering transition's end means nothing here.
    void onTransitionFinished() override {}
    /// Touch begin: the cross closes the popup; the touch is never claimed.
    bool onTouchBegan(cove::Touch& touch);

    cove::Layer* hostLayer = nullptr;
    cove::TouchHandler* touchListener = nullptr;
    cove::Sprite* panelSprite = nullptr;
    cove::Sprite* whiteSprite = nullptr;
    cove::Sprite* crossSprite = nullptr;
    cove::DocumentView* policyView = nullptr;
};

/// The notice shown when no privacy page address is set or while it loads.
inline constexpr const char* kPrivacyNoticeFile = "privecypolicy/notice.xhtml";

}  // namespace velvet
