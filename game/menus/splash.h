#pragma once
// The start-up splash: the splash picture while the promotion feed is asked for, then the
// main menu. The launch does not use it; `--open splash` runs it as the first scene.

#include "engine/particles/emitter.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"

namespace velvet {

class Splash : public cove::Layer, public loadAd {
public:
    /// A plain scene holding a new splash layer.
    static cove::Scene* createScene();
    /// A new splash layer (frame-released), or null when it cannot be built.
    static Splash* create();
    const char* typeName() const override { return "Splash"; }

    bool init() override;
    /// Starts the switch to the main menu, once: one second later, every listener goes and the menu fades in.
    void loadNextScene();

    cove::Sprite* splashSprite = nullptr;
    cove::Emitter* podiumParticle = nullptr;
    cove::Emitter* candyParticle = nullptr;
    bool leaving = false;
};

}  // namespace velvet
