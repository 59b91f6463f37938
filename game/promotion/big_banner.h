#pragma once
// The full-screen promotion banner: the downloaded banner picture with its link and a
// cross that closes it, laid over whatever scene its caller chose.

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/music.h"

namespace velvet {

class BigBannerPromotion : public cove::Layer, public Music {
public:
    /// A new banner layer (frame-released), not wrapped in a scene; the arguments are not used.
    static BigBannerPromotion* scene(int width, int height);
    const char* typeName() const override { return "BigBannerPromotion"; }

    /// The layer's initialisation, then the listener, then the banner itself.
    bool init() override;
    /// The entering transition's end means nothing to the banner, nor to its children.
    void onTransitionFinished() override {}

    /// One all-at-once touch listener on the layer; a cancel ends the touch like a lift. Beside it
    /// a one-by-one listener that takes every touch for the banner until the cross is touched.
    void createAllListener();
    /// Hides the host's banner ad, asks for the banner feed, builds the layout and shows the
    /// downloaded picture when there is one.
    void initGame();
    /// Polls "BigBannerload" every 2 s until the interstitial overlay has closed.
    void returnfromAdCheck();

    void onTouchesBegan(const std::vector<cove::Touch*>& touches);
    void onTouchesMoved(const std::vector<cove::Touch*>& touches);
    void onTouchesEnded(const std::vector<cove::Touch*>& touches);

    cove::MultiTouchHandler* touchListener = nullptr;
    /// Claims every touch, for the banner, until the cross has been touched.
    cove::TouchHandler* touchShield = nullptr;
    cove::Node* layoutRoot = nullptr;
    cove::TimelineAction* layoutTimeline = nullptr;
    cove::Node* closeCross = nullptr;
    cove::Sprite* bannerPicture = nullptr;
    bool bannerReady = false;
    cove::Vec2 touchPoint;
    /// The cross has been touched: the banner no longer holds the touches.
    bool closedByCross = false;
};

}  // namespace velvet
