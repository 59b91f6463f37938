/*
 * Builds a simple station with a stage, the chosen girl's portrait and a way back to the main
 * menu. The backdrop and the touch handler are set up in init, while the home button, exit dialog
 * and ad follow in onEntered. A touch can therefore find no button yet, which is why the handler
 * checks it for null.
 */
#include "game/stations/placeholder.h"

#include "engine/core/log.h"
#include "game/app/services.h"
#include "game/promotion/exit_menu.h"

namespace velvet {

cove::Scene* StationPlaceholder::createScene(const std::string& title) {
    cove::Scene* scene = cove::Scene::create();
    // If no layer can be made, the caller still gets a scene, just without children.
    if (auto* layer = cove::createNode<StationPlaceholder>(title)) scene->addChild(layer);
    return scene;
}

bool StationPlaceholder::init() {
    if (!cove::Layer::init()) return false;
    // The stage of the selection with the chosen girl waiting on it, until her next station opens.
    addChild(cove::ColorLayer::create({250, 228, 236, 255}), -2);
    cove::Sprite* stage = cove::Sprite::create("scenes/selection/select_bg.png");
    stage->setAnchor({0, 0});
    addChild(stage, -1);
    int girl = settings().getInt("selecChar", 3);
    // A stored 0 or 9 shows girl3.png, the same as a missing key.
    if (girl < 1 || girl > 5) girl = 3;
    cove::Sprite* portrait = cove::Sprite::create("scenes/selection/girl" + std::to_string(girl) + ".png");
    portrait->setPosition(320, 400);
    addChild(portrait, 0);
    auto* touch = cove::TouchHandler::create();
    touch->swallow = true;
    touch->onBegan = [this](cove::Touch& t) { return onTouchBegan(t); };
    runtime().input().addForNode(touch, this);
    COVE_LOG("StationPlaceholder", "%s is not open yet", title_.c_str());
    return true;
}

void StationPlaceholder::onEntered() {
    homeButton = cove::Sprite::create("home.png");
    homeButton->setName("home");
    homeButton->setPosition(338, 67);
    addChild(homeButton, 1);
    exitDialog = addExitDialog(this);
    loadInterAd(this, nullptr);
    cove::Layer::onEntered();
}

bool StationPlaceholder::onTouchBegan(cove::Touch& touch) {
    if (!isSceneTouchEnable()) return false;
    cove::Vec2 p = toNodeSpace(touch.location);
    if (homeButton && homeButton->boundingBox().contains(p)) {
        runScene(RoadStop::mainMenu, kSelectionEffect);
    }
    // Touches beside the button are claimed as well.
    return true;
}

}  // namespace velvet
