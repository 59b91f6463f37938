#pragma once
// The handlers every scene layer registers when it is created: one-by-one touches that
// swallow what they claim, and the accelerometer, both in the layer's drawing order.

#include "engine/input/input.h"
#include "game/app/services.h"

namespace velvet {

/// Routes one-by-one touches to `layer`'s onTouchBegan and, where it has them, onTouchMoved,
/// onTouchEnded and onTouchCancelled (a cancel is an end where it has no handler of its own).
template <class L>
cove::TouchHandler* listenToTouches(L* layer) {
    auto* touch = cove::TouchHandler::create();
    touch->swallow = true;
    touch->onBegan = [layer](cove::Touch& t) { return layer->onTouchBegan(t); };
    if constexpr (requires(cove::Touch & t) { layer->onTouchMoved(t); })
        touch->onMoved = [layer](cove::Touch& t) { layer->onTouchMoved(t); };
    if constexpr (requires(cove::Touch & t) { layer->onTouchEnded(t); })
        touch->onEnded = [layer](cove::Touch& t) { layer->onTouchEnded(t); };
    if constexpr (requires(cove::Touch & t) { layer->onTouchCancelled(t); })
        touch->onCancelled = [layer](cove::Touch& t) { layer->onTouchCancelled(t); };
    else
        touch->onCancelled = touch->onEnded;
    runtime().input().addForNode(touch, layer);
    return touch;
}

/// Switches the accelerometer on and routes its readings to `layer`'s onAcceleration.
template <class L>
cove::TiltHandler* listenToTilt(L* layer) {
    auto* tilt = cove::TiltHandler::create();
    tilt->onTilt = [layer](const cove::Acceleration& a) { layer->onAcceleration(a); };
    runtime().input().addForNode(tilt, layer);
    return tilt;
}

}  // namespace velvet
