#pragma once
// What every salon station builds the same way around its own tools, as one component the
// station holds: the black cover, the layout and its timeline, the chosen girl (the other four
// left out and their pictures let go), the buttons and bursts put on the layer, the exit dialog
// and the ad overlay when the scene is entered, and once the entering transition has finished
// the girl's "lens" look every 6 s and the emitters that sweep round the screen.
//
// A station says only what differs, in one definition:
//
//   setup_.build(*this, {.layout = "MakeUp.csb",
//                        .girlFileSuffix = "_MakeUp.csb",
//                        .physicsWorld = world,
//                        .built = {SetupPiece::button("home.png", "home", {58.18f, 782.81f}), ...}});
//   void Station::onEntered() { setup_.enter(); ...; cove::Layer::onEntered(); }
//   void Station::onTransitionFinished() { cove::Layer::onTransitionFinished(); ...; setup_.begin(); }
//
// (enterLayer() and finishTransition() are the two hooks whole, for a station with nothing to add.)
//
// The order of the pieces is the order they are added in, which (with their z-orders) decides
// what is drawn over what. Null nodes (a layout may lack a part) are skipped.

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/input.h"
#include "engine/layout/timeline.h"
#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "engine/scene/physics.h"
#include "engine/scene/sprite.h"
#include "game/app/load_ad.h"
#include "game/app/services.h"
#include "game/stations/station_scene.h"

namespace velvet {

class exitMenu;

/// The girl a station shows: her child in the station's layout and her own timeline file.
struct StationGirl {
    /// "char1".."char5".
    std::string child;
    /// The child's name followed by the station's suffix, e.g. "char5_Level2.csb".
    std::string file;
};

/// An emitter's endless round: 2 s of waiting, started, one second to each point of `path`,
/// stopped and put at `parked`, then `rest` seconds of waiting.
struct SweepRoute {
    std::array<cove::Vec2, 4> path;
    cove::Vec2 parked;
    float rest = 0;
    /// Put at `parked` before the first round (else it starts from where it stands).
    bool parkFirst = false;
};

/// The idle trail of the face spa and the hair salon: one sweep every 12 s.
inline constexpr SweepRoute kIdleTrailRoute{
    .path = {{{649, 539}, {378, 218}, {47, 479}, {-64, 359}}}, .parked = {1004, 231}, .rest = 5};

/// One thing the set-up puts on the station's layer.
struct SetupPiece {
    enum class Kind { Button, SoundButton, Hint, Emitter, LayoutEmitter };
    Kind kind = Kind::Button;
    /// How the station asks for it (StationSetup::piece): a button's node name, an emitter's
    /// own key, a layout emitter's child name.
    const char* key = nullptr;
    /// The button's or the hint's picture, or the emitter's file.
    const char* file = nullptr;
    cove::Vec2 at{};
    int z = 1;
    /// The hint's endless bob (Music::shakeNodeEase with dx 0).
    float bobY = 0, bobSeconds = 0;
    /// The emitter's round, started by StationSetup::begin (null: none).
    const SweepRoute* route = nullptr;

    /// A sprite `image` named `name` at `at`.
    static SetupPiece button(const char* image, const char* name, cove::Vec2 at);
    /// The sound button (Music::addSoundButton).
    static SetupPiece soundButton(cove::Vec2 at);
    /// The pointing hand, hidden, bobbing for ever.
    static SetupPiece hint(const char* image, cove::Vec2 at, float bobY, float bobSeconds);
    /// A new emitter of `file`, stopped.
    static SetupPiece emitter(const char* key, const char* file, cove::Vec2 at = kStationCentre,
                              int z = kStationEffectZ, const SweepRoute* route = nullptr);
    /// The layout's emitter `child`, taken out of the layout onto the layer, stopped.
    static SetupPiece layoutEmitter(const char* child, cove::Vec2 at = kStationCentre, int z = kStationEffectZ);
};

/// One beat of a station's entry once its entering transition has finished: `then` runs `after`
/// seconds after the beat before it.
struct SetupCue {
    float after = 0;
    std::function<void()> then = {};
};

/// What one station's set-up is made of. Every field has a default; a station fills what differs
/// with designated initialisers.
struct StationSetupDef {
    /// The station's layout file: its root and its timeline, run on the root, paused at frame 0.
    const char* layout = nullptr;
    /// The girl for the stored "selecChar" (1..5, default 3): 1 → "char2", 2 → "char1",
    /// 3 → "char5", 4 → "char4", 5 → "char3"; any other value shows the row-3 girl. The other four
    /// are left out of the layout (their pictures never asked for) and any picture only they name
    /// is let go. Her timeline file is her child's name followed by `girlFileSuffix`; she breathes
    /// ("Breathing", looped) on girlTimeline() and looks round on lensTimeline().
    const char* girlFileSuffix = ".csb";
    /// A girl whose timeline file this station spells its own way (empty: none).
    StationGirl girlFileException{};
    /// The scene's physics world (null: none): it gets an edge box of the visible area, and the
    /// layer contact hooks that reject every contact.
    cove::PhysicsWorld* physicsWorld = nullptr;
    /// The layout's root placed at the design centre with anchor (0.5, 0.5) (else as the file has it).
    bool layoutCentred = false;
    /// The layout's root is added at `layoutZ` when the layer is built, or when it is entered,
    /// right after the exit dialog.
    int layoutZ = 0;
    bool layoutOnEntry = false;
    /// The layout's button that leads on (null: none), lowered by `nextDrop`.
    const char* nextChild = nullptr;
    float nextDrop = 0;
    /// Put on the layer at the end of build(), in order.
    std::vector<SetupPiece> built = {};
    /// Put on the layer by enter(), in order. New emitters among them are made by build(), right
    /// after the cover (so they come before the layout's own).
    std::vector<SetupPiece> entered = {};
    /// When entered: the exit dialog, then the ad overlay (else the other way round).
    bool exitDialogFirst = true;
    /// The girl's "lens" look, every 6 s: looped, or played once.
    bool lensLooped = false;
    /// Played as the entering transition finishes (null: nothing), then the `entry` beats run.
    const char* startSound = nullptr;
    std::vector<SetupCue> entry = {};
};

/// Joins lists of pieces in order (for a station that adds its own to a shared list).
std::vector<SetupPiece> joinPieces(std::initializer_list<std::vector<SetupPiece>> lists);

/// The set-up of one station's layer, held by the station (see the top of this file).
class StationSetup {
public:
    /// Builds the set-up on `layer` (a cove::Layer that is also a loadAd): the texture cache
    /// emptied, the physics (when asked for), the tilt listener, a touch listener that swallows
    /// what it claims, the cover, the layout, the girl and the `built` pieces. The touch
    /// listener calls the layer's onTouchBegan, and its onTouchMoved, onTouchEnded and
    /// onTouchCancelled where it has them (a cancel is an end where it has no cancel of its own).
    template <class L>
    void build(L& layer, StationSetupDef def) {
        listen(layer, layer, std::move(def));
        auto* touch = cove::TouchHandler::create();
        touch->swallow = true;
        touch->onBegan = [&layer](cove::Touch& t) { return layer.onTouchBegan(t); };
        if constexpr (requires(cove::Touch & t) { layer.onTouchMoved(t); })
            touch->onMoved = [&layer](cove::Touch& t) { layer.onTouchMoved(t); };
        if constexpr (requires(cove::Touch & t) { layer.onTouchEnded(t); })
            touch->onEnded = [&layer](cove::Touch& t) { layer.onTouchEnded(t); };
        if constexpr (requires(cove::Touch & t) { layer.onTouchCancelled(t); })
            touch->onCancelled = [&layer](cove::Touch& t) { layer.onTouchCancelled(t); };
        else
            touch->onCancelled = touch->onEnded;
        runtime().input().addForNode(touch, &layer);
        touchListener_ = touch;
        lay();
    }
    /// The scene is entered: the exit dialog and the ad overlay, the layout (when added on entry)
    /// and the `entered` pieces.
    void enter();
    /// The entering transition has finished: the start sound, the entry beats, the lens loop and
    /// every piece's round.
    void begin();
    /// A station's whole onEntered when it adds nothing of its own: enter(), then the layer's own.
    void enterLayer() {
        enter();
        layer_->cove::Layer::onEntered();
    }
    /// A station's whole onTransitionFinished when it adds nothing of its own: the layer's own,
    /// then begin().
    void finishTransition() {
        layer_->cove::Layer::onTransitionFinished();
        begin();
    }

    /// The piece `key` (see SetupPiece::key), null when there is none.
    cove::Node* piece(const char* key) const;
    cove::Emitter* emitter(const char* key) const;
    cove::Sprite* sprite(const char* key) const;

    cove::PhysicsWorld* physicsWorld() const { return physicsWorld_; }
    cove::ContactHandler* contactListener() const { return contactListener_; }
    cove::TouchHandler* touchListener() const { return touchListener_; }
    exitMenu* exitDialog() const { return exitDialog_; }
    cove::Node* layoutRoot() const { return layoutRoot_; }
    cove::TimelineAction* layoutTimeline() const { return layoutTimeline_; }
    const StationGirl& girl() const { return girl_; }
    cove::Node* girlNode() const { return girlNode_; }
    /// Plays "Breathing", looped.
    cove::TimelineAction* girlTimeline() const { return girlTimeline_; }
    /// Plays "lens" beside the breathing (a play replaces what its timeline plays).
    cove::TimelineAction* lensTimeline() const { return lensTimeline_; }
    cove::Sprite* homeButton() const { return sprite("home"); }
    cove::Sprite* captureButton() const { return sprite("capture"); }
    /// The layout's `nextChild`, else the piece "next".
    cove::Node* nextButton() const { return nextButton_; }
    cove::Sprite* hintHand() const { return hintHand_; }

private:
    void listen(cove::Layer& layer, loadAd& station, StationSetupDef def);
    void lay();
    void put(const std::vector<SetupPiece>& pieces);

    StationSetupDef def_;
    cove::Layer* layer_ = nullptr;
    loadAd* station_ = nullptr;
    cove::PhysicsWorld* physicsWorld_ = nullptr;
    cove::ContactHandler* contactListener_ = nullptr;
    cove::TouchHandler* touchListener_ = nullptr;
    exitMenu* exitDialog_ = nullptr;
    cove::Node* layoutRoot_ = nullptr;
    cove::TimelineAction* layoutTimeline_ = nullptr;
    StationGirl girl_;
    cove::Node* girlNode_ = nullptr;
    cove::TimelineAction* girlTimeline_ = nullptr;
    cove::TimelineAction* lensTimeline_ = nullptr;
    cove::Node* nextButton_ = nullptr;
    cove::Sprite* hintHand_ = nullptr;
    /// Every piece by its key, in the order put; new emitters of `entered` wait here unplaced.
    std::vector<std::pair<std::string, cove::Node*>> pieces_;
};

}  // namespace velvet
