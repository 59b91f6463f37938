/*
 * Lays the privacy notice over a scene in two steps. create() makes the layer, puts the menu away
 * and starts listening; showpolicyBg() then builds the sprites and, unless "privacyload" is set,
 * the document view. A touch on the cross sets "privacyload", removes the view and hides the
 * sprites, but leaves the layer itself in place.
 */
#include "game/menus/rss_apps_policy.h"

#include "engine/core/log.h"
#include "engine/platform/file_locator.h"
#include "game/app/build_settings.h"
#include "game/app/music.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "RssAppsPolicy";
constexpr const char* kPanel = "privecypolicy/backPenal.png";
constexpr const char* kWhite = "privecypolicy/white.png";
constexpr const char* kCross = "privecypolicy/cross.png";
const cove::Vec2 kPanelAt{320, 480};
const cove::Vec2 kWhiteAt{317.97f, 453.42f};
const cove::Vec2 kCrossAt{596.63f, 803.21f};
constexpr float kCrossScale = 0.72f;
const cove::Vec2 kViewAt{319.14f, 443.42f};
const cove::Size kViewSize{540, 638};
}  // namespace

RssAppsPolicy* RssAppsPolicy::createRssAppsPolicy(cove::Menu* menu, cove::Layer* layer) { return create(menu, layer); }

RssAppsPolicy* RssAppsPolicy::create(cove::Menu* menu, cove::Layer* layer) {
    auto* popup = new RssAppsPolicy();
    if (!popup->initWithMenu(menu, layer)) {
        // Deleted by hand because the popup is handed to the frame release only after it has
        // initialised.
        delete popup;
        return nullptr;
    }
    popup->releaseAtFrameEnd();
    return popup;
}

bool RssAppsPolicy::initWithMenu(cove::Menu* menu, cove::Layer* layer) {
    if (!cove::Layer::init()) return false;
    hostLayer = layer;
    touchListener = listenToTouches(this);
    if (menu) {
        menu->setEnabled(false);
        menu->setVisible(false);
    }
    return true;
}

void RssAppsPolicy::showpolicyBg() {
    panelSprite = cove::Sprite::create(kPanel);
    panelSprite->setPosition(kPanelAt);
    // At order 4 the panel lies over the white sheet and the notice, both at 0, and under the
    // cross at 8.
    addChild(panelSprite, 4);

    whiteSprite = cove::Sprite::create(kWhite);
    whiteSprite->setPosition(kWhiteAt);
    addChild(whiteSprite, 0);

    crossSprite = cove::Sprite::create(kCross);
    crossSprite->setName("cross");
    crossSprite->setPosition(kCrossAt);
    crossSprite->setScale(kCrossScale);
    addChild(crossSprite, 8);

    // The sprites are already up by now, so after an earlier close the panel appears without a
    // notice and policyView stays null.
    if (settings().getBool("privacyload", false)) return;

    cove::DocumentViewDef def;
    def.box = kViewSize;
    policyView = cove::DocumentView::create(def);
    policyView->setName("policyView");
    if (auto* files = runtime().services().files) {
        // The full path serves only to tell whether the file exists; the reading below goes by the
        // short name.
        std::string path = files->fullPath(kPrivacyNoticeFile);
        if (path.empty())
            COVE_WARN(kTag, "%s is missing; the notice stays empty", kPrivacyNoticeFile);
        else
            policyView->showDocument(files->readText(kPrivacyNoticeFile), kPrivacyNoticeFile);
    }
    policyView->loadAddress(kPrivacyPageAddress);
    policyView->setPosition(kViewAt);
    policyView->setScalesPageToFit(true);
    addChild(policyView, 0);
}

void RssAppsPolicy::loadcookiesBg() {}

bool RssAppsPolicy::onTouchBegan(cove::Touch& touch) {
    if (sceneTouchHeld()) return false;  // the exit dialog is open over the notice
    cove::Vec2 p = toNodeSpace(touch.location);
    // There is no cross before showpolicyBg() and a hidden one after closing; either way there is
    // nothing to close.
    if (!crossSprite || !crossSprite->isVisible()) return false;
    if (crossSprite->boundingBox().contains(p)) {
        settings().setBool("privacyload", true);
        panelSprite->setVisible(false);
        if (policyView) {
            policyView->removeFromParent(true);
            // Cleared because the removed view may be gone, and a later touch must not reach it.
            policyView = nullptr;
        }
        crossSprite->setVisible(false);
        whiteSprite->setVisible(false);
    }
    return false;
}

}  // namespace velvet
