/*
 * Forwards each request to the host bridge as a method name with its JNI signature; "(I)V" takes
 * one int and returns nothing.
 */
#include "game/app/root.h"

#include "game/app/host_bridge.h"

namespace velvet {

Root* Root::RootObject = nullptr;

Root::Root() {
    if (auto id = hostBridge().callStringMethod("getUniqueID", "()Ljava/lang/String;")) uniqueId = std::move(*id);
}

void Root::loadAds(int kind) { hostBridge().callIntMethod("loadAd", "(I)V", kind); }

void Root::showAds(int kind) { hostBridge().callIntMethod("showAd", "(I)V", kind); }

void Root::hideAds(int kind) { hostBridge().callIntMethod("hideAd", "(I)V", kind); }

}  // namespace velvet
