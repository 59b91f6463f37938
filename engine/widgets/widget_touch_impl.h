#pragma once
// How widgets listen to touches while they are in the running scene.

#include "engine/input/input.h"

namespace cove {

/// Makes a swallowing touch handler in `slot`, bound to `node`, and registers it with the current
/// router; null (nothing made) when `slot` already holds one or there is no router.
inline TouchHandler* beginWidgetTouches(Ptr<TouchHandler>& slot, Node* node) {
    InputRouter* router = InputRouter::current();
    if (!router || slot) return nullptr;
    slot = Ptr<TouchHandler>(TouchHandler::create());
    slot->swallow = true;
    router->addForNode(slot.get(), node);
    return slot.get();
}

/// Unregisters the handler in `slot` and drops it.
inline void endWidgetTouches(Ptr<TouchHandler>& slot) {
    if (!slot) return;
    if (InputRouter* router = InputRouter::current()) router->remove(slot.get());
    slot.reset();
}

}  // namespace cove
