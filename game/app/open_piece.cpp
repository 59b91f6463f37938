/*
 * Serves a request in two stages: firstSceneFor picks a factory before the first scene is made,
 * and openOverFirstScene later adds a popup to the layer of the scene then running. The request's
 * name decides both.
 */
#include "game/app/open_piece.h"

#include "engine/core/log.h"
#include "game/app/services.h"
#include "game/menus/level_up.h"
#include "game/menus/rss_apps_policy.h"
#include "game/menus/splash.h"

namespace velvet {

namespace {
constexpr const char* kTag = "open";
// Above the scene's own layout, below its exit dialog (which draws on top by its global z-order).
constexpr int kPopupZ = 20;

// Gives null when the scene's first child is not a Layer, as well as when there is no scene or
// child.
cove::Layer* firstLayer() {
    cove::Scene* scene = runtime().runningScene();
    if (!scene || scene->children().empty()) return nullptr;
    return dynamic_cast<cove::Layer*>(scene->children().front().get());
}
}  // namespace

std::function<cove::Scene*()> firstSceneFor(const OpenRequest& request) {
    if (request.name == "splash") return [] { return Splash::createScene(); };
    return {};
}

bool openOverFirstScene(const OpenRequest& request) {
    // Other names need nothing laid over the scene, so they count as success; past this line the
    // else branch below can only mean "levelup".
    if (request.name != "privacy" && request.name != "levelup") return true;
    cove::Layer* layer = firstLayer();
    if (!layer) {
        COVE_WARN(kTag, "no scene to lay %s over", request.name.c_str());
        return false;
    }
    if (request.name == "privacy") {
        RssAppsPolicy* popup = RssAppsPolicy::createRssAppsPolicy(nullptr, layer);
        if (!popup) return false;
        layer->addChild(popup, kPopupZ);
        popup->showpolicyBg();
    } else {
        LevelUp* popup = LevelUp::createLevelUp(nullptr, layer, request.number);
        if (!popup) return false;
        layer->addChild(popup, kPopupZ);
        popup->showLevel();
    }
    return true;
}

}  // namespace velvet
