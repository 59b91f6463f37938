#include "game/app/shell_hooks.h"

namespace velvet {

namespace {
template <class Slot, class T>
void install(std::optional<Slot>& slot, T (*set)(T), T value) {
    // Made in place: a moved or copied slot would put the old hook back as it went.
    if (value) slot.emplace(set, std::move(value));
}
}  // namespace

ShellHooks::ShellHooks(ShellHookSet set) {
    install(host_, &setHostBridge, set.host);
    install(layouts_, &cove::setLayoutResolver, std::move(set.layouts));
    install(layoutReader_, &cove::setLayoutReader, std::move(set.layoutReader));
    install(particles_, &cove::setParticleFileReader, std::move(set.particles));
    install(animations_, &cove::setAnimationObserver, std::move(set.animations));
    if (set.openAddress) {
        cove::DocumentView::setOpener(std::move(set.openAddress));
        openAddress_ = true;
    }
    if (set.pages) {
        cove::DocumentView::setPageSource(std::move(set.pages));
        pages_ = true;
    }
    install(road_, &setRoadMap, set.road);
}

ShellHooks::~ShellHooks() {
    road_.reset();
    if (pages_) cove::DocumentView::setPageSource(nullptr);
    if (openAddress_) cove::DocumentView::setOpener(nullptr);
    // The slots go in the reverse order of their declaration: animations, particles, layouts, host.
}

}  // namespace velvet
