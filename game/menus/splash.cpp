/*
 * Shows the splash picture while Promotion asks for its links, then goes on to the main menu by
 * timer, whether or not an answer came. init() resets the stored exit promotion, builds the nodes
 * and starts a 2 s wait; loadNextScene() adds 1 s more, so the switch comes about 3 s after the
 * start.
 */
#include "game/menus/splash.h"

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/net/http_client.h"
#include "engine/render/texture_cache.h"
#include "game/app/services.h"
#include "game/promotion/promotion.h"

namespace velvet {

namespace {
constexpr const char* kTag = "Splash";
constexpr const char* kPicture = "splash.png";
constexpr const char* kPodium = "particles/onPodium.plist";
constexpr const char* kCandy = "particles/candy_0.plist";
constexpr float kFeedSeconds = 2;
constexpr float kLeaveSeconds = 1;
}  // namespace

cove::Scene* Splash::createScene() { return cove::sceneHolding<Splash>(); }

Splash* Splash::create() { return cove::createNode<Splash>(); }

bool Splash::init() {
    if (!cove::Layer::init()) return false;
    if (auto* textures = runtime().services().textures) textures->clear();

    // These values read as "nothing stored" to the exit dialog, which then shows its plain panel.
    // The reset must come before callForLinks(), or it could wipe out a fresh answer.
    settings().setString("rulesExitMetaResponce", "NULL");
    settings().setString("exitImagePath", "NULL");
    settings().setBool("downloadExitImageComplete", false);
    COVE_LOG(kTag, "load splash scene crash1");

    podiumParticle = cove::Emitter::create(kPodium);
    podiumParticle->setPosition(320, 430);
    addChild(podiumParticle, 6);
    podiumParticle->stop();

    candyParticle = cove::Emitter::create(kCandy);
    candyParticle->setPosition(320, 420);
    addChild(candyParticle, 6);
    candyParticle->stop();
    COVE_LOG(kTag, "load splash scene crash2");

    splashSprite = cove::Sprite::create(kPicture);
    splashSprite->setPosition(320, 480);
    splashSprite->setAnchor({0.5f, 0.5f});
    addChild(splashSprite, 0);

    Promotion::instance()->callForLinks();

    using namespace cove::act;
    splashSprite->runAction(sequence({wait(kFeedSeconds), call([this] {
                                          // If something else has already started the switch, the
                                          // shared HTTP client is left alone.
                                          if (leaving) return;
                                          COVE_LOG(kTag, "load splash scene crash3");
                                          // An answer still on its way is dropped with the client.
                                          cove::HttpClient::destroyShared();
                                          loadNextScene();
                                      })}));
    COVE_LOG(kTag, "load splash scene crash4");
    return true;
}

void Splash::loadNextScene() {
    if (leaving) return;
    COVE_LOG(kTag, "load splash scene crash5");
    // Set before the wait, so a second call during that second returns at once instead of queueing
    // another switch.
    leaving = true;
    using namespace cove::act;
    runAction(sequence({wait(kLeaveSeconds), call([] { runScene(RoadStop::mainMenu); })}));
}

}  // namespace velvet
