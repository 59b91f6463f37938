#include "game/promotion/exit_menu.h"

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/platform/process_exit.h"
#include "engine/platform/url_opener.h"
#include "game/app/build_settings.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "exitMenu";
constexpr const char* kDialogLayout = "exitMenu.csb";
constexpr const char* kDimmerLayout = "Armatures/black.csb";
constexpr float kInputLockSeconds = 1.0f;
constexpr float kGateReopenSeconds = 1.5f;
constexpr float kVisibleClearSeconds = 0.1f;
constexpr int kKeyPriority = 3;
constexpr int kGateReopenTag = 9;  // the pending "touchState" reopen after a close
const cove::Vec2 kCentre{320, 480};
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

    touchListener = cove::TouchHandler::create();
    touchListener->swallow = true;
    touchListener->onBegan = [this](cove::Touch& t) { return onTouchBegan(t); };
    runtime().input().addForNode(touchListener, this);

    promoRow = 0;
    inputLocked = true;
    noButton = yesButton = storeButton = textPanel = nullptr;
    promoTile1 = promoTile2 = nullptr;
    runAction(cove::act::sequence(
        {cove::act::wait(kInputLockSeconds), cove::act::call([this] { inputLocked = false; })}));

    if (!promoMode) loadDefault();
    COVE_LOG(kTag, "EM 2");
    return true;
}

void exitMenu::loadDefault() {
    COVE_LOG(kTag, "EM 10");
    if (!onMainMenu) settings().setBool("touchState", true);
    inputLocked = false;
    isOpen = false;

    // The key listener is not tied to the dialog: it stays until every listener is removed, which
    // the scenes do before each switch. A weak handle keeps a late key press from reaching a dead dialog.
    keyListener = cove::KeyHandler::create();
    cove::Weak<exitMenu> self(this);
    keyListener->onReleased = [self](cove::KeyCode k) {
        if (exitMenu* d = self.get()) d->onKeyReleased(k);
    };
    runtime().input().addWithPriority(keyListener, kKeyPriority);

    dimmer = cove::loadLayout(kDimmerLayout);
    dimmer->setPosition(kCentre);
    dimmer->setAnchor({0.5f, 0.5f});
    dimmer->setGlobalZOrder(2.0f);
    addChild(dimmer, 0);
    dimmer->setVisible(false);

    layoutRoot = cove::loadLayout(kDialogLayout);
    layoutRoot->setPosition(kCentre);
    layoutRoot->setAnchor({0.5f, 0.5f});
    layoutRoot->setGlobalZOrder(2.0f);
    addChild(layoutRoot, 0);

    layoutTimeline = cove::loadTimeline(kDialogLayout);
    layoutRoot->runAction(layoutTimeline);
    layoutTimeline->gotoFrameAndPause(0);

    textPanel = layoutRoot->child("text");
    yesButton = textPanel ? textPanel->child("yes") : nullptr;
    noButton = textPanel ? textPanel->child("no") : nullptr;
    if (!textPanel || !yesButton || !noButton)
        COVE_WARN(kTag, "%s lacks text/yes/no; the dialog cannot be answered by touch", kDialogLayout);
    COVE_LOG(kTag, "EM 11");
}

void exitMenu::onKeyReleased(cove::KeyCode key) {
    if (key != cove::KeyCode::Back && key != cove::KeyCode::Backspace) return;
    if (!layoutTimeline) return;  // not built yet (promoted mode waiting for its builder)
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
    settings().setBool("touchState", false);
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
    runAction(sequence({wait(kGateReopenSeconds), call([] { settings().setBool("touchState", true); })})
                  ->setTag(kGateReopenTag));
    if (layoutTimeline) layoutTimeline->play("exitOut", false);
    if (dimmer) dimmer->setVisible(false);
    if (clearVisibleNow) settings().setBool("exitVisible", false);
    runAction(sequence({wait(kVisibleClearSeconds), call([] { settings().setBool("exitVisible", false); })}));
    if (ownerMenu) ownerMenu->setEnabled(true);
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
        // Every setting is already on disk: each write is committed before it returns.
        if (auto* process = runtime().services().process) process->exit(0);
        else cove::endProcess(0);
    }
    return false;
}

void exitMenu::rollPromoRow() {}
void exitMenu::openPromoLink(cove::Sprite*) {}

}  // namespace velvet
