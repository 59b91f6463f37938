/*
 * Lays a promotion picture over a scene and turns touches into a link or a close. init() registers
 * the listeners, then initGame() builds the layout, picks the stored picture and starts the
 * polling in returnfromAdCheck(). Both listeners feed onTouchesBegan(): the shield until the cross
 * is touched, the all-at-once one afterwards. Closing plays "Empty", brings the banner ad back and
 * reopens the scene gate, but does not remove the layer.
 */
#include "game/promotion/big_banner.h"

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/platform/url_opener.h"
#include "game/app/layout_lookup.h"
#include "game/app/music.h"
#include "game/app/root.h"
#include "game/app/services.h"
#include "game/promotion/promotion.h"

namespace velvet {

namespace {
constexpr const char* kTag = "BigBanner";
constexpr const char* kLayout = "promotion/BigBannerPotrate.csb";
constexpr float kAdCheckSeconds = 2.0f;
constexpr float kGateReopenSeconds = 0.5f;
constexpr float kPictureScale = 1.03f;
constexpr float kCrossScale = 0.75f;
const cove::Vec2 kCentre{320, 480};
const cove::Vec2 kCrossShift{8, -190};
}  // namespace

BigBannerPromotion* BigBannerPromotion::scene(int, int) { return cove::createNode<BigBannerPromotion>(); }

bool BigBannerPromotion::init() {
    if (!cove::Layer::init()) return false;
    // The handlers use layoutRoot and closeCross, so initGame() has to follow within the same
    // init().
    createAllListener();
    initGame();
    return true;
}

void BigBannerPromotion::createAllListener() {
    touchListener = cove::MultiTouchHandler::create();
    touchListener->onBegan = [this](const std::vector<cove::Touch*>& t) { onTouchesBegan(t); };
    touchListener->onMoved = [this](const std::vector<cove::Touch*>& t) { onTouchesMoved(t); };
    touchListener->onEnded = [this](const std::vector<cove::Touch*>& t) { onTouchesEnded(t); };
    touchListener->onCancelled = [this](const std::vector<cove::Touch*>& t) { onTouchesEnded(t); };
    runtime().input().addForNode(touchListener, this);

    // Until its cross is touched the banner holds every touch itself: whatever opens the scene's
    // gate meanwhile (the scene's own set-up, the exit dialog's reopening), the listeners under
    // the banner, which take a touch before any all-at-once listener, never see it.
    touchShield = cove::TouchHandler::create();
    touchShield->swallow = true;
    touchShield->onBegan = [this](cove::Touch& t) {
        // Tested before the touch is handled, so the touch that closes the banner is still
        // claimed; the next one gets false and passes on to the scene.
        if (closedByCross) return false;
        onTouchesBegan({&t});
        return true;
    };
    touchShield->onMoved = [this](cove::Touch& t) { onTouchesMoved({&t}); };
    touchShield->onEnded = [this](cove::Touch& t) { onTouchesEnded({&t}); };
    touchShield->onCancelled = [this](cove::Touch& t) { onTouchesEnded({&t}); };
    runtime().input().addForNode(touchShield, this);
}

void BigBannerPromotion::initGame() {
    COVE_LOG(kTag, "Big 1");
    if (!Root::RootObject) Root::RootObject = new Root();
    Root::RootObject->hideAds(kBannerAd);
    // Nothing here waits for the answer: the picture is chosen from the settings as they stand
    // further down.
    Promotion::instance()->callForLinks();

    layoutRoot = cove::loadLayout(kLayout);
    layoutRoot->setPosition(kCentre);
    layoutRoot->setAnchor({0.5f, 0.5f});
    layoutRoot->setGlobalZOrder(3.0f);
    addChild(layoutRoot, 0);
    layoutTimeline = cove::loadTimeline(kLayout);
    layoutRoot->runAction(layoutTimeline);
    layoutTimeline->gotoFrameAndPause(0);
    layoutTimeline->play("ShowAdd", false);

    closeCross = layoutChild(layoutRoot, "cross");
    // Moves the cross from where the layout put it: one at (500, 800) would end up at (508, 610).
    // The layout must have a "cross" child, as it is used without a test.
    closeCross->setPosition(closeCross->position() + kCrossShift);
    closeCross->setScale(kCrossScale);
    // Null when "white" is absent or is not a sprite, hence the tests before each use.
    bannerPicture = dynamic_cast<cove::Sprite*>(layoutChild(layoutRoot, "white"));

    // Read once, so a download that ends later does not change this banner. onTouchesBegan() also
    // needs it to be true before it opens the link.
    bannerReady = settings().getBool("downloadBigBanner", false);
    if (bannerReady && bannerPicture) {
        // The flag says a picture of the batch arrived, not that this one did, nor that it is whole.
        const std::string path = settings().getString("ImagePathgameName0.png", "");
        // When the test fails, the picture that came with the layout stays.
        if (isShowablePicture(path)) {
            bannerPicture->setImage(path);
            bannerPicture->setScale(kPictureScale);
            COVE_LOG(kTag, "Big 2");
        }
    }
    returnfromAdCheck();
}

void BigBannerPromotion::returnfromAdCheck() {
    if (settings().getBool("BigBannerload", false)) {
        COVE_LOG(kTag, "Big 3");
        return;
    }
    // Each call queues at most one further check, so checks never pile up, and the chain ends once
    // the setting is true.
    runAction(
        cove::act::sequence({cove::act::wait(kAdCheckSeconds), cove::act::call([this] { returnfromAdCheck(); })}));
}

void BigBannerPromotion::onTouchesBegan(const std::vector<cove::Touch*>& touches) {
    if (touches.empty()) return;
    // Only the first touch counts, converted to the layout's space, in which both boxes below are
    // tested.
    touchPoint = layoutRoot->toNodeSpace(touches.front()->location);
    playEffect(kSelectionEffect, false);

    if (closeCross->isVisible() && closeCross->boundingBox().contains(touchPoint)) {
        COVE_LOG(kTag, "Big 4");
        // Runs on this layer, so the layer has to live at least another half second for the gate
        // to open.
        runAction(
            cove::act::sequence({cove::act::wait(kGateReopenSeconds), cove::act::call([] { openSceneTouch(); })}));
        layoutTimeline->play("Empty", false);
        // Undoes the hideAds() of initGame(), which also made sure that RootObject exists.
        Root::RootObject->loadAds(kBannerAd);
        Root::RootObject->showAds(kBannerAd);
        closedByCross = true;
        // A touch on the cross only closes, even where the cross lies on the picture.
        return;
    }
    // "exitVisible" is set while the exit dialog is open, so a touch then does not open the link
    // underneath it.
    if (bannerPicture && bannerPicture->isVisible() && bannerPicture->boundingBox().contains(touchPoint) &&
        !settings().getBool("exitVisible", false) && bannerReady) {
        const std::string link = settings().getString("BiggBannerlinkget0", "");
        COVE_LOG(kTag, "Big 5");
        // The link comes from the feed: the opener's address check decides whether it leaves the game.
        if (!link.empty())
            if (auto* urls = runtime().services().urls) urls->open(link);
    }
}

void BigBannerPromotion::onTouchesMoved(const std::vector<cove::Touch*>& touches) {
    // Kept as the touch reports it, whereas onTouchesBegan() stores a point in the layout's space.
    if (!touches.empty()) touchPoint = touches.front()->location;
}

void BigBannerPromotion::onTouchesEnded(const std::vector<cove::Touch*>& touches) {
    if (!touches.empty()) touchPoint = touches.front()->location;
}

}  // namespace velvet
