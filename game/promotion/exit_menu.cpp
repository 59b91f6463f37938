#include "game/promotion/exit_menu.h"

#include <cstdlib>
#include <vector>

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/platform/process_exit.h"
#include "engine/platform/url_opener.h"
#include "engine/render/texture_cache.h"
#include "game/app/build_settings.h"
#include "game/app/music.h"
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/promotion/promotion.h"

namespace velvet {

namespace {
constexpr const char* kTag = "exitMenu";
constexpr const char* kDialogLayout = "exitMenu.csb";
constexpr const char* kDimmerLayout = "Armatures/black.csb";
constexpr const char* kPanelChild = "text";
constexpr float kInputLockSeconds = 1.0f;
constexpr float kGateReopenSeconds = 1.5f;
constexpr float kVisibleClearSeconds = 0.1f;
constexpr int kKeyPriority = 3;
constexpr int kGateReopenTag = 9;  // the pending "touchState" reopen after a close
const cove::Vec2 kCentre{320, 480};

// The pictures of the sprites under and including `n`, each sprite letting go of its texture (a
// picture made in code has no file to come back from, so it stays).
void dropPictures(cove::Node& n, std::vector<std::string>& names) {
    auto* sprite = dynamic_cast<cove::Sprite*>(&n);
    if (sprite && !sprite->image().empty() && !sprite->showsMadeImage()) {
        names.push_back(sprite->image());
        sprite->setTextureHandle(nullptr);
    }
    for (const auto& c : n.children()) dropPictures(*c, names);
}
}  // namespace

exitMenu* exitMenu::createExitMenu(cove::Menu* menu, cove::Layer* layer) {
    auto* dialog = new exitMenu();
    if (!dialog->initWithMenu(menu, layer)) {
        delete dialog;
        return nullptr;
    }
    dialog->releaseAtFrameEnd();
    return dialog;
}

exitMenu* addExitDialog(cove::Layer* layer) {
    exitMenu* dialog = exitMenu::createExitMenu(nullptr, layer);
    if (dialog) {
        dialog->setGlobalZOrder(10.0f);
        layer->addChild(dialog, 30);
    }
    return dialog;
}

bool exitMenu::initWithMenu(cove::Menu* menu, cove::Layer* layer) {
    if (!cove::Layer::init()) return false;
    COVE_LOG(kTag, "EM 1");
    ownerMenu = menu;
    ownerLayer = layer;
    onMainMenu = settings().getBool("isOnMain", false);
    promoMode = settings().getBool("downloadExitImageComplete", false);

    touchListener = listenToTouches(this);

    promoRow = 0;
    inputLocked = true;
    noButton = yesButton = storeButton = textPanel = nullptr;
    promoTile1 = promoTile2 = nullptr;
    runAction(
        cove::act::sequence({cove::act::wait(kInputLockSeconds), cove::act::call([this] { inputLocked = false; })}));

    // The back key answers from the first frame: promoted at once from what an earlier launch
    // stored, plain at once when that cannot be shown.
    loadDefault();
    if (promoMode) offerStoredPromotion();
    // A feed of this launch still on its way offers its apps here too once its sheet is stored.
    if (Promotion* client = Promotion::s_instance; client && client->exitBusy()) {
        cove::Weak<exitMenu> self(this);
        client->whenExitImageReady([self] {
            if (exitMenu* d = self.get()) d->promotionStored();
        });
    }
    COVE_LOG(kTag, "EM 2");
    return true;
}

void exitMenu::loadDefault() {
    COVE_LOG(kTag, "EM 10");
    if (!onMainMenu) openSceneTouch();
    inputLocked = false;
    isOpen = false;

    addKeyListener();
    buildNodes();
    COVE_LOG(kTag, "EM 11");
}

void exitMenu::addKeyListener() {
    // The key listener is not tied to the dialog: it stays until every listener is removed, which
    // the scenes do before each switch. A weak handle keeps a late key press from reaching a dead dialog.
    keyListener = cove::KeyHandler::create();
    cove::Weak<exitMenu> self(this);
    keyListener->onReleased = [self](cove::KeyCode k) {
        if (exitMenu* d = self.get()) d->onKeyReleased(k);
    };
    runtime().input().addWithPriority(keyListener, kKeyPriority);
}

void exitMenu::buildNodes() {
    dimmer = cove::loadLayout(kDimmerLayout);
    dimmer->setPosition(kCentre);
    dimmer->setAnchor({0.5f, 0.5f});
    dimmer->setGlobalZOrder(2.0f);
    addChild(dimmer, 0);
    dimmer->setVisible(false);

    // The panel waits off screen between showings, hidden: its pictures are decoded when it first
    // drops in, and let go once it has left again.
    layoutRoot = cove::loadLayout(kDialogLayout, {kPanelChild});
    layoutRoot->setPosition(kCentre);
    layoutRoot->setAnchor({0.5f, 0.5f});
    layoutRoot->setGlobalZOrder(2.0f);
    addChild(layoutRoot, 0);

    layoutTimeline = cove::loadTimeline(kDialogLayout);
    layoutRoot->runAction(layoutTimeline);
    layoutTimeline->gotoFrameAndPause(0);
    cove::Weak<exitMenu> self(this);
    layoutTimeline->setLastFrameCallback([self] {
        if (exitMenu* d = self.get(); d && !d->isOpen) d->putPanelAway();
    });

    textPanel = layoutRoot->child(kPanelChild);
    if (textPanel) textPanel->setVisible(false);
    yesButton = textPanel ? textPanel->child("yes") : nullptr;
    noButton = textPanel ? textPanel->child("no") : nullptr;
    if (!textPanel || !yesButton || !noButton)
        COVE_WARN(kTag, "%s lacks text/yes/no; the dialog cannot be answered by touch", kDialogLayout);
}

void exitMenu::onKeyReleased(cove::KeyCode key) {
    if (key != cove::KeyCode::Back && key != cove::KeyCode::Backspace) return;
    if (!layoutTimeline) return;  // the dialog's layout has no timeline: nothing to show
    if (isOpen) {
        COVE_LOG(kTag, "EM 30");
        closeDialog(true);
    } else {
        COVE_LOG(kTag, "EM 20");
        openDialog();
    }
}

void exitMenu::openDialog() {
    // A finger held on the scene below lets go of whatever it holds, and a reopen still pending
    // from a close moments ago must not open the gate under the dialog.
    runtime().input().cancelAllTouches();
    stopActionsByTag(kGateReopenTag);
    if (promoTile1) rollPromoRow();
    isOpen = true;
    if (ownerLayer) ownerLayer->setScaleY(1.0f);
    // Shut until this dialog's own reopening: the scene's timers cannot open it meanwhile.
    holdSceneTouch(*this);
    if (textPanel) textPanel->setVisible(true);
    layoutTimeline->play("exitIn", false);
    if (dimmer) dimmer->setVisible(true);
    settings().setBool("exitVisible", true);
    if (ownerMenu) ownerMenu->setEnabled(false);
}

void exitMenu::closeDialog(bool clearVisibleNow) {
    using namespace cove::act;
    isOpen = false;
    // The gate opens 1.5 s after the last close, not after an earlier one.
    stopActionsByTag(kGateReopenTag);
    // The reopening gives the scene the gate it asked for while the dialog was up (a photo still
    // under way keeps it shut); a close with nothing held opens it as before.
    runAction(sequence({wait(kGateReopenSeconds), call([this] {
                            if (!releaseSceneTouch(*this)) openSceneTouch();
                        })})
                  ->setTag(kGateReopenTag));
    if (layoutTimeline) layoutTimeline->play("exitOut", false);
    if (dimmer) dimmer->setVisible(false);
    if (clearVisibleNow) settings().setBool("exitVisible", false);
    runAction(sequence({wait(kVisibleClearSeconds), call([] { settings().setBool("exitVisible", false); })}));
    if (ownerMenu) ownerMenu->setEnabled(true);
}

void exitMenu::putPanelAway() {
    if (!textPanel) return;
    textPanel->setVisible(false);
    std::vector<std::string> pictures;
    dropPictures(*textPanel, pictures);
    if (auto* textures = runtime().services().textures) textures->release(pictures);
    if (promotionWaiting) {
        promotionWaiting = false;
        promotionStored();
    }
}

bool exitMenu::hit(cove::Node* button, cove::Vec2 point) const {
    return button && button->boundingBox().contains(point);
}

bool exitMenu::onTouchBegan(cove::Touch& touch) {
    if (inputLocked || !textPanel) return false;
    cove::Vec2 p = textPanel->toNodeSpace(touch.location);
    // Each test stands on its own: a touch in two boxes runs both.
    if (hit(noButton, p)) {
        COVE_LOG(kTag, "EM 40");
        closeDialog(false);
    }
    if (hit(storeButton, p)) {
        COVE_LOG(kTag, "EM 41");
        isOpen = false;
        if (auto* urls = runtime().services().urls) urls->open(std::string("market://details?id=") + kPackageId);
        closeDialog(false);
    }
    for (cove::Sprite* tile : {promoTile1, promoTile2}) {
        if (hit(tile, p)) {
            COVE_LOG(kTag, "EM 42");
            openPromoLink(tile);
            closeDialog(false);
        }
    }
    if (hit(yesButton, p)) {
        COVE_LOG(kTag, "EM 50");
        settings().setBool("exitVisible", false);
        runtime().endLoop();
        // The host's exit writes every setting still on its way to disk before the process ends.
        if (auto* process = runtime().services().process)
            process->exit(0);
        else
            cove::endProcess(0);
    }
    return false;
}

// ---- Promoted-app mode ----

namespace {
constexpr const char* kStorePrefix = "market://details?id=";
constexpr float kCell = 200.0f;
constexpr int kSheetSide = 400;  // two cells on a side
constexpr float kTileScale = 0.9f;
constexpr const char* kPromoCard = "scenes/exit/exit_promo_card.png";
// Where the card and the two tiles sit on the 520 x 420 panel (from its bottom-left corner).
const cove::Vec2 kCardPosition{260, 195};
const cove::Vec2 kTilePositions[2] = {{140, 195}, {380, 195}};
}  // namespace

void exitMenu::offerStoredPromotion() {
    for (cove::Sprite** tile : {&promoTile1, &promoTile2}) {
        if (*tile) (*tile)->removeFromParent();
        *tile = nullptr;
    }
    if (promoCard) promoCard->removeFromParent();
    promoCard = nullptr;
    std::string sheetPath;
    if (textPanel && readStoredPromotion(sheetPath)) addPromoTiles(sheetPath);
}

void exitMenu::promotionStored() {
    // The panel on screen keeps what it shows; the new apps come once it has left and let go of
    // the old sheet's picture.
    if (textPanel && textPanel->isVisible()) {
        promotionWaiting = true;
        return;
    }
    promoMode = settings().getBool("downloadExitImageComplete", false);
    if (promoMode) offerStoredPromotion();
}

bool exitMenu::readStoredPromotion(std::string& sheetPath) {
    COVE_LOG(kTag, "EM 15");
    const std::string feed = settings().getString("rulesExitMetaResponce", "");
    feedFields = {};
    promoAppId1.clear();
    promoAppId2.clear();
    promoAppId3.clear();
    promoAppId4.clear();
    exitImageUrl.clear();
    if (feed.size() > kMaxFeedBytes) {
        COVE_WARN(kTag, "the stored exit feed is %zu bytes, more than a feed may have (%zu): no promoted apps",
                  feed.size(), kMaxFeedBytes);
        return false;
    }
    ExitFeed parsed = readExitFeed(feed);
    feedFields = std::move(parsed.fields);
    promoAppId1 = std::move(parsed.appIds[0]);
    promoAppId2 = std::move(parsed.appIds[1]);
    promoAppId3 = std::move(parsed.appIds[2]);
    promoAppId4 = std::move(parsed.appIds[3]);
    exitImageUrl = std::move(parsed.imageUrl);
    // A tile with no app behind it would open the store with nothing to show.
    for (const std::string* id : {&promoAppId1, &promoAppId2, &promoAppId3, &promoAppId4}) {
        if (id->empty()) {
            COVE_LOG(kTag, "EM 16");
            return false;
        }
    }
    sheetPath = settings().getString("exitImagePath", "NULL");
    // A sheet that is missing, is no picture or is too small for its four cells leaves the plain panel.
    return sheetPath != "NULL" && isShowablePicture(sheetPath, kSheetSide, kSheetSide);
}

void exitMenu::addPromoTiles(const std::string& sheetPath) {
    cove::Sprite* card = cove::Sprite::create(kPromoCard);
    card->setName("promoCard");
    card->setPosition(kCardPosition);
    card->setGlobalZOrder(3.0f);
    textPanel->addChild(card, 1);
    promoCard = card;
    cove::Sprite** tiles[2] = {&promoTile1, &promoTile2};
    const char* names[2] = {"promo1", "promo2"};
    for (int i = 0; i < 2; ++i) {
        cove::Sprite* tile =
            cove::Sprite::create(sheetPath, cove::Rect{kCell * static_cast<float>(i), 0, kCell, kCell});
        tile->setName(names[i]);
        tile->setPosition(kTilePositions[i]);
        tile->setScale(kTileScale);
        tile->setGlobalZOrder(3.0f);
        textPanel->addChild(tile, 2);
        *tiles[i] = tile;
    }
}

const std::string& exitMenu::tileAppId(const cove::Sprite* tile) const {
    if (tile == promoTile1) return promoRow == 0 ? promoAppId1 : promoAppId3;
    return promoRow == 0 ? promoAppId2 : promoAppId4;
}

void exitMenu::rollPromoRow() {
    promoRow = std::rand() % 2;
    COVE_LOG(kTag, "EM 21 %d", promoRow);
    const float top = kCell * static_cast<float>(promoRow);
    promoTile1->setRegion({0, top, kCell, kCell});
    if (promoTile2) promoTile2->setRegion({kCell, top, kCell, kCell});
}

void exitMenu::openPromoLink(cove::Sprite* tile) {
    isOpen = false;
    // The id is read when the callback runs, as the store page opens.
    cove::Weak<exitMenu> self(this);
    runAction(cove::act::sequence({cove::act::call([self, tile] {
        exitMenu* d = self.get();
        if (!d) return;
        const std::string& id = d->tileAppId(tile);
        COVE_LOG(kTag, "EM 43");
        if (auto* urls = runtime().services().urls; urls && !id.empty()) urls->open(kStorePrefix + id);
    })}));
}

}  // namespace velvet
