#pragma once
// The hand that shows a child what to do next when she has stopped: after five seconds of game
// time without a touch, the game's pointing hand ("hand-XS.png") points at the thing the station
// names as the next useful one, bobbing towards it. Any touch hides it and starts the five
// seconds again. It waits (hidden, the five seconds starting over) while the scene's touch gate
// is closed (the exit dialog, a popup, a photo being taken), while a finger is down, and while
// the station names nothing (a tool in hand, a step on its way in); it stays away while the
// station's own hint hand shows.
//
//   void Station::onEntered() { idle_.attach(*this, *this, [this] { return nextUseful(); }, ownHintHand); }
//
// The same file has the wardrobe's gentle "not yet" (NotYetCue): a button tapped before it can do
// anything wobbles and plays a soft low sound.

#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "game/app/music.h"

namespace velvet {

class ItemTray;

/// The hint hand's picture, the one the stations show as their own hints.
inline constexpr const char* kIdleHandImage = "hand-XS.png";
/// Played by notYet().
inline const std::string kNotYetSound = "sounds/notyet.mp3";

class IdleHint {
public:
    /// Seconds of game time without a touch before the hand shows.
    static constexpr float kDelay = 5;
    /// The hand's z-order on the station's layer.
    static constexpr int kZ = 15;
    /// The station's next useful thing to touch now, or null for none.
    using NextUseful = std::function<cove::Node*()>;

    /// Puts the hand (hidden) on `layer`, watches its touches and the game clock from now on.
    /// `station` holds the touch gate; `ownHand` is the station's own hint hand (null: none).
    /// Called once, when the station is entered.
    void attach(cove::Node& layer, Music& station, NextUseful next, const cove::Node* ownHand = nullptr);

    /// The hand (null before attach); for a photo's hide list.
    cove::Sprite* hand() const { return hand_; }
    /// What the hand points at now (null while it is hidden).
    cove::Node* pointingAt() const { return showing_; }
    /// Where the hand's fingertip is now, in the layer's space.
    cove::Vec2 fingertip() const;

private:
    void tick(float dt);
    void hide();

    cove::Node* layer_ = nullptr;
    Music* station_ = nullptr;
    NextUseful next_;
    const cove::Node* ownHand_ = nullptr;
    cove::Sprite* hand_ = nullptr;
    cove::Node* showing_ = nullptr;
    float idle_ = 0;
    float bob_ = 0;
    int fingersDown_ = 0;
};

/// A tray station's next useful thing: while the grid is open on a category not yet `dressed`, its
/// first thumbnail; else the first category button not yet `dressed`. Null while the tray is
/// locked or its buttons do not answer yet, and once every category is dressed.
cove::Node* nextInTray(const ItemTray& tray, const std::function<bool(int category)>& dressed);

/// The gentle "not yet" of a button that cannot do anything yet: it rocks ±8° a few times in
/// 0.4 s and comes back to exactly its pose (the rotation it had when bound), and kNotYetSound
/// plays. A tap during a wobble starts it again from the pose.
class NotYetCue {
public:
    static constexpr float kSwing = 8;
    static constexpr float kSeconds = 0.4f;

    void bind(cove::Node* button, Music& station);
    void play();

private:
    cove::Node* button_ = nullptr;
    Music* station_ = nullptr;
    float pose_ = 0;
};

}  // namespace velvet
