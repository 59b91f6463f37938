/*
 * Covers a layer with a loading picture while the host is asked to load, and then to show, an
 * interstitial. The cover comes down either through the timed sequence started in showImage or
 * through onCloseReturn; both release its pictures, clear the pointers and enable the menu again.
 * The stored isOnLoading flag tells onCloseReturn whether there is still an overlay to close.
 */
#include "game/app/load_ad.h"

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/render/texture_cache.h"
#include "game/app/root.h"
#include "game/app/services.h"

namespace velvet {

namespace {
constexpr const char* kTag = "loadAd";
constexpr const char* kCoverImage = "promotion/Adloading/bg.png";
constexpr const char* kStripImage = "promotion/Adloading/strip.png";
constexpr const char* kBarImage = "promotion/Adloading/bar.png";
constexpr float kStep = 0.001f;

// The cover shows once, as a station starts: its pictures go with it rather than stay decoded
// for the whole station.
void letGoOfCoverPictures() {
    if (auto* textures = runtime().services().textures) textures->release({kCoverImage, kStripImage, kBarImage});
}

Root& root() {
    if (!Root::RootObject) Root::RootObject = new Root();
    return *Root::RootObject;
}
}  // namespace

void loadAd::loadInterAd(cove::Node* layer, cove::Menu* menu) {
    adLayer = layer;
    adMenu = menu;
    showImage();
}

void loadAd::showImage() {
    // Without a layer nothing starts: no flag changes, the menu stays as it was and the host is
    // not asked.
    if (!adLayer) return;
    adCover = cove::Sprite::create(kCoverImage);
    adCover->setAnchor({0, 0});
    adCover->setPosition(0, 0);
    adLayer->addChild(adCover, 11);

    settings().setBool("BigBannerload", false);
    if (adMenu) adMenu->setEnabled(false);
    root().loadAds(kInterstitialAd);
    adBarPosition = {cove::kDesignSize.width * 0.5f, 70};
    settings().setBool("isOnLoading", true);

    adStrip = cove::Sprite::create(kStripImage);
    adStrip->setPosition(adBarPosition);
    // Strip and bar hang under the cover, so taking the cover down takes them too; that is why the
    // three pointers are cleared together.
    adCover->addChild(adStrip, 3);

    adBar = cove::ProgressBar::create(cove::Sprite::create(kBarImage), {{0, 0.5f}, {1, 0}});
    adBar->setPosition(adBarPosition);
    adBar->setPercentage(0);
    adCover->addChild(adBar, 5);
    adBar->setVisible(false);

    settings().setInt("load", 1);
    // An unset useCase counts as 2. With 3, say, isOnLoading stays true and the menu disabled
    // until onCloseReturn runs.
    int useCase = settings().getInt("useCase", 2);
    if (useCase != 1 && useCase != 2) return;  // the cover stays and the ad is never shown

    using namespace cove::act;
    // The flag drops after two steps (0.002) and the cover goes after three (0.003); in between,
    // onCloseReturn does nothing. The last call uses this object, which must still exist then.
    adBar->runAction(
        sequence({wait(kStep), progressTo(kStep, 100), call([] { settings().setBool("isOnLoading", false); }),
                  call([] { COVE_LOG(kTag, "i am back form hell"); }), wait(kStep), call([this] {
                      if (adCover) adCover->removeFromParent(true);
                      letGoOfCoverPictures();
                      adCover = nullptr;
                      adStrip = nullptr;
                      adBar = nullptr;
                      if (adMenu) adMenu->setEnabled(true);
                      settings().setBool("BigBannerload", true);
                  })}));
    // Run on the layer, not the cover, so the request to show does not hang on a node that is
    // about to be removed.
    adLayer->runAction(sequence({wait(kStep), call([] { root().showAds(kInterstitialAd); })}));
}

void loadAd::onCloseReturn() {
    // Clearing the flag below makes a second call return here.
    if (!settings().getBool("isOnLoading", false)) return;
    COVE_LOG(kTag, "i am called onCloseReturn");
    settings().setBool("BigBannerload", true);
    COVE_LOG(kTag, "i am called onCloseReturn 0");
    settings().setBool("isOnLoading", false);
    COVE_LOG(kTag, "i am called onCloseReturn 1");
    if (adCover) {
        COVE_LOG(kTag, "i am called onCloseReturn 12");
        adCover->removeFromParent(true);
        letGoOfCoverPictures();
        adCover = nullptr;
        adStrip = nullptr;
        adBar = nullptr;
        COVE_LOG(kTag, "i am called onCloseReturn 13");
    }
    COVE_LOG(kTag, "i am called onCloseReturn 2");
    if (adMenu) adMenu->setEnabled(true);
    COVE_LOG(kTag, "i am called onCloseReturn 3");
}

void loadAd::returnFromAD() { COVE_LOG(kTag, "i am called returnFromAD"); }

}  // namespace velvet
