#include "game/launch/open_on_start.h"

#include <chrono>

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/runtime/clock_hold.h"
#include "game/app/services.h"
#include "game/menus/level_up.h"
#include "game/menus/rss_apps_policy.h"
#include "game/menus/splash.h"
#include "game/promotion/big_banner.h"
#include "game/promotion/promotion.h"

namespace velvet {

namespace {
constexpr const char* kTag = "open";
// A banner whose downloads never end still shows, without its picture, after this long.
constexpr float kBannerWaitSeconds = 5.0f;
// Above the scene's own layer, below its exit dialog (global z-order 10).
constexpr int kOverlayZ = 20;

bool noArgument(const std::string& arg) { return arg.empty(); }

// Lays the banner over the running scene the way a caller would after the splash: the scene's own
// touches wait behind the gate, which the banner's cross opens again.
void openBigBanner(const std::string&) {
    cove::Scene* scene = runtime().runningScene();
    if (!scene) return;
    cove::Weak<cove::Scene> where(scene);
    auto shown = std::make_shared<bool>(false);
    // A run that plays by the game clock (headless, scripted) lets no game time pass while the
    // pictures are on their way, for at most the same 5 s of real time, so the banner comes up
    // at the same frame on every machine. A windowed run ignores the hold.
    auto hold = std::make_shared<cove::ClockHolds::Hold>();
    if (Promotion::instance()->bannerBusy())
        *hold = runtime().clockHolds().hold("the big banner's downloads",
                                            std::chrono::milliseconds(static_cast<int>(kBannerWaitSeconds * 1000)));
    auto show = [where, shown, hold] {
        hold->release();
        cove::Scene* s = where.get();
        if (*shown || !s || runtime().runningScene() != s) return;
        *shown = true;
        COVE_LOG(kTag, "big banner");
        settings().setBool("touchState", false);
        if (BigBannerPromotion* banner = BigBannerPromotion::scene(0, 0)) s->addChild(banner, kOverlayZ);
    };
    scene->runAction(cove::act::sequence({cove::act::wait(kBannerWaitSeconds), cove::act::call(show)}));
    // A launch clears "downloadBigBanner": a banner made before this launch's pictures are in
    // would never show one.
    Promotion::instance()->whenBannerDownloadsFinish(show);
}

// The level-up popup has numbers for levels 1 to 20.
bool levelNumber(const std::string& arg) {
    if (arg.empty() || arg.size() > 2 || arg.find_first_not_of("0123456789") != std::string::npos) return false;
    int n = std::stoi(arg);
    return n >= 1 && n <= 20;
}

cove::Layer* firstLayer() {
    cove::Scene* scene = runtime().runningScene();
    if (!scene || scene->children().empty()) return nullptr;
    return dynamic_cast<cove::Layer*>(scene->children().front().get());
}

// The splash is the first scene itself: nothing to lay over it.
void openNothing(const std::string&) {}
cove::Scene* splashScene() { return Splash::createScene(); }

void openPrivacy(const std::string&) {
    cove::Layer* layer = firstLayer();
    if (!layer) return;
    if (RssAppsPolicy* popup = RssAppsPolicy::createRssAppsPolicy(nullptr, layer)) {
        layer->addChild(popup, kOverlayZ);
        popup->showpolicyBg();
    }
}

void openLevelUp(const std::string& arg) {
    cove::Layer* layer = firstLayer();
    if (!layer) return;
    if (LevelUp* popup = LevelUp::createLevelUp(nullptr, layer, std::stoi(arg))) {
        layer->addChild(popup, kOverlayZ);
        popup->showLevel();
    }
}

const std::vector<OpenTarget> kTargets = {
    {"bigbanner", "bigbanner", "the big banner over the main menu, after its downloads (5 s at most)", noArgument,
     openBigBanner, nullptr},
    {"splash", "splash", "the splash scene first, then the main menu 3 s later", noArgument, openNothing, splashScene},
    {"privacy", "privacy", "the privacy notice popup over the main menu", noArgument, openPrivacy, nullptr},
    {"levelup", "levelup:N", "the level-up popup for level N (1 to 20) over the main menu", levelNumber, openLevelUp,
     nullptr},
};
}  // namespace

const std::vector<OpenTarget>& openTargets() { return kTargets; }

const OpenTarget* findOpenTarget(const std::string& value) {
    const std::size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : value.substr(colon + 1);
    for (const OpenTarget& t : kTargets)
        if (name == t.name) return t.accepts(arg) && (colon == std::string::npos || !arg.empty()) ? &t : nullptr;
    return nullptr;
}

bool openOnStart(const std::string& value) {
    const OpenTarget* target = findOpenTarget(value);
    if (!target) return false;
    const std::size_t colon = value.find(':');
    target->open(colon == std::string::npos ? std::string() : value.substr(colon + 1));
    return true;
}

}  // namespace velvet
