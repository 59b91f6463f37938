#pragma once
// The interstitial overlay: a loading cover laid over a station for a few frames
// while the host is asked to load and then show the full-screen ad.

#include "engine/scene/sprite.h"
#include "engine/widgets/menu.h"
#include "game/app/music.h"

namespace velvet {

class loadAd : public Music {
public:
    /// Keeps the layer (and menu, if any) and puts the overlay up.
    void loadInterAd(cove::Node* layer, cove::Menu* menu);
    /// Builds the cover and starts its timed close.
    void showImage();
    /// Closes an overlay that is still loading.
    void onCloseReturn();
    /// Called by the host after an ad; nothing to do.
    void returnFromAD();

    cove::Node* adLayer = nullptr;
    cove::Menu* adMenu = nullptr;
    cove::Sprite* adCover = nullptr;
    cove::Sprite* adStrip = nullptr;
    cove::Vec2 adBarPosition;
    cove::ProgressBar* adBar = nullptr;
};

}  // namespace velvet
