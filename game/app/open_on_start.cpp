#include "game/app/open_on_start.h"

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "game/app/services.h"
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
    auto show = [where, shown] {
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

const std::vector<OpenTarget> kTargets = {
    {"bigbanner", "bigbanner",
     "the big banner over the main menu, after its downloads (5 s at most)", noArgument,
     openBigBanner},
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
