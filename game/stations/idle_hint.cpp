#include "game/stations/idle_hint.h"

#include <cmath>

#include "engine/actions/action.h"
#include "engine/input/input.h"
#include "engine/runtime/runtime.h"
#include "game/app/services.h"
#include "game/stations/makeup/item_tray.h"

namespace velvet {

namespace {
// The picture points up and to the right: its fingertip stands this far from its centre.
constexpr cove::Vec2 kFingertip{30.6f, 52.8f};
// Targets left of this point get the hand mirrored (pointing up and to the left), so it stays on screen.
constexpr float kMirrorLeftOf = 320;
// The bob: this far back along the finger and home again, once every kBobSeconds.
constexpr float kBobReach = 8, kBobSeconds = 0.8f;
constexpr float kPi = 3.14159265f;
constexpr const char* kTickKey = "idleHint";
constexpr int kWobbleTag = 0x6e6f74;  // one tag for the wobble, so a new one replaces it
}  // namespace

void IdleHint::attach(cove::Node& layer, Music& station, NextUseful next, const cove::Node* ownHand) {
    layer_ = &layer;
    station_ = &station;
    next_ = std::move(next);
    ownHand_ = ownHand;
    hand_ = cove::Sprite::create(kIdleHandImage);
    hand_->setName("idleHint");
    hand_->setVisible(false);
    layer.addChild(hand_, kZ);
    hand_->schedule([this](float dt) { tick(dt); }, 0, kTickKey);

    // Sees every touch of the layer before the station does, and leaves it to the station.
    auto* touch = cove::TouchHandler::create();
    touch->onBegan = [this](cove::Touch&) {
        ++fingersDown_;
        hide();
        return true;
    };
    touch->onEnded = [this](cove::Touch&) {
        if (fingersDown_ > 0) --fingersDown_;
        idle_ = 0;
    };
    touch->onCancelled = touch->onEnded;
    runtime().input().addForNode(touch, hand_);
}

void IdleHint::hide() {
    idle_ = 0;
    bob_ = 0;
    showing_ = nullptr;
    if (hand_) hand_->setVisible(false);
}

void IdleHint::tick(float dt) {
    cove::Node* next = next_ ? next_() : nullptr;
    const bool ownShows = ownHand_ && ownHand_->isVisible();
    if (!next || ownShows || fingersDown_ > 0 || !station_->isSceneTouchEnable()) return hide();
    if (showing_ != next) {
        // The next thing changed (or the hand is not out yet): five seconds from the change.
        if (showing_) hide();
        idle_ += dt;
        if (idle_ < kDelay) return;
        showing_ = next;
        bob_ = 0;
    } else {
        bob_ = std::fmod(bob_ + dt, kBobSeconds);
    }
    const cove::Vec2 at = layer_->toNodeSpace(cove::Runtime::worldCenter(next));
    const bool mirrored = at.x < kMirrorLeftOf;
    const cove::Vec2 tip{mirrored ? -kFingertip.x : kFingertip.x, kFingertip.y};
    const float length = std::sqrt(tip.x * tip.x + tip.y * tip.y);
    const float back = kBobReach * 0.5f * (1 - std::cos(2 * kPi * bob_ / kBobSeconds));
    hand_->setFlippedX(mirrored);
    hand_->setPosition(at - tip - tip * (back / length));
    hand_->setVisible(true);
}

cove::Vec2 IdleHint::fingertip() const {
    if (!hand_) return {};
    return hand_->position() + cove::Vec2{hand_->flippedX() ? -kFingertip.x : kFingertip.x, kFingertip.y};
}

cove::Node* nextInTray(const ItemTray& tray, const std::function<bool(int)>& dressed) {
    if (tray.trayLocked) return nullptr;
    if (tray.gridOpen && !dressed(tray.currentCategory))
        for (int k = 0; k < tray.gridColumnCount; ++k)
            if (cove::Sprite* thumb = tray.itemSprites[tray.currentCategory][tray.currentRow][k];
                thumb && thumb->isVisible())
                return thumb;
    for (int c = 0; c < ItemTray::kCategories; ++c)
        if (!dressed(c) && tray.categoryButtonEnabled[c] && tray.categoryButtons[c] &&
            tray.categoryButtons[c]->isVisible())
            return tray.categoryButtons[c];
    return nullptr;
}

void NotYetCue::bind(cove::Node* button, Music& station) {
    button_ = button;
    station_ = &station;
    pose_ = button ? button->rotation() : 0;
}

void NotYetCue::play() {
    if (!button_) return;
    using namespace cove::act;
    const float step = kSeconds / 8;
    button_->stopActionsByTag(kWobbleTag);
    button_->setRotation(pose_);
    button_->runAction(sequence({rotateTo(step, pose_ + kSwing), rotateTo(2 * step, pose_ - kSwing),
                                 rotateTo(2 * step, pose_ + kSwing), rotateTo(2 * step, pose_ - kSwing),
                                 rotateTo(step, pose_), call([this] { button_->setRotation(pose_); })})
                           ->setTag(kWobbleTag));
    station_->playEffect(kNotYetSound, false);
}

}  // namespace velvet
