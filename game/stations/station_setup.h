#pragma once
// What every salon station builds the same way around its own tools, as one component the station
// holds: the black cover, the layout and its timeline, the chosen girl, the buttons and bursts, the
// exit dialog and the ad overlay on entry, and once the entering transition has finished the girl's
// "lens" look every 6 s and the emitters' rounds. A station fills a StationSetupDef with what
// differs; the pieces go on the layer in order, which (with their z-orders) decides what is drawn
// over what. Null nodes (a layout may lack a part) are skipped.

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
#include "game/app/scene_input.h"
#include "game/app/services.h"
#include "game/stations/idle_hint.h"
#include "game/stations/photo.h"
#include "game/stations/station_scene.h"

namespace velvet {

class exitMenu;

/// The girl a station shows: her child in the layout ("char1".."char5") and her timeline file.
struct StationGirl {
    std::string child;
    std::string file;
};

/// An emitter's endless round: 2 s of waiting, started, one second to each point of `path`,
/// stopped and put at `parked`, then `rest` seconds of waiting.
struct SweepRoute {
    std::array<cove::Vec2, 4> path;
    cove::Vec2 parked;
    float rest = 0;
    bool parkFirst = false;  // put at `parked` before the first round
};

/// The idle trail of the face spa and the hair salon: one sweep every 12 s.
inline constexpr SweepRoute kIdleTrailRoute{
    .path = {{{649, 539}, {378, 218}, {47, 479}, {-64, 359}}}, .parked = {1004, 231}, .rest = 5};

/// One thing the set-up puts on the station's layer, found again by its `key` (StationSetup::piece).
struct SetupPiece {
    enum class Kind { Button, SoundButton, Hint, Emitter, LayoutEmitter };
    Kind kind = Kind::Button;
    const char* key = nullptr;   // a button's node name, an emitter's key, a layout emitter's child
    const char* file = nullptr;  // the button's or the hint's picture, the emitter's file
    cove::Vec2 at{};
    int z = 1;
    float bobY = 0, bobSeconds = 0;     // the hint's endless bob
    const SweepRoute* route = nullptr;  // the emitter's round, started by begin()

    static SetupPiece button(const char* image, const char* name, cove::Vec2 at) {
        return {.kind = Kind::Button, .key = name, .file = image, .at = at};
    }
    /// The sound button (Music::addSoundButton).
    static SetupPiece soundButton(cove::Vec2 at) { return {.kind = Kind::SoundButton, .at = at}; }
    /// The pointing hand, hidden, bobbing for ever.
    static SetupPiece hint(const char* image, cove::Vec2 at, float bobY, float bobSeconds) {
        return {.kind = Kind::Hint, .file = image, .at = at, .bobY = bobY, .bobSeconds = bobSeconds};
    }
    /// A new emitter of `file`, stopped.
    static SetupPiece emitter(const char* key, const char* file, cove::Vec2 at = kStationCentre,
                              int z = kStationEffectZ, const SweepRoute* route = nullptr) {
        return {.kind = Kind::Emitter, .key = key, .file = file, .at = at, .z = z, .route = route};
    }
    /// The layout's emitter `child`, taken out of the layout onto the layer, stopped.
    static SetupPiece layoutEmitter(const char* child, cove::Vec2 at = kStationCentre, int z = kStationEffectZ) {
        return {.kind = Kind::LayoutEmitter, .key = child, .at = at, .z = z};
    }
};

/// One beat of a station's entry: `then` (if any) runs `after` seconds after the beat before it.
struct SetupCue {
    float after = 0;
    std::function<void()> then = {};
};

/// What one station's set-up is made of; a station fills what differs.
struct StationSetupDef {
    /// The layout file: its root, and its timeline run on the root, paused at frame 0.
    const char* layout = nullptr;
    /// The girl for the stored "selecChar" (1..5, default 3: 1 → "char2", 2 → "char1", 3 → "char5",
    /// 4 → "char4", 5 → "char3", else the row-3 girl); the other four are left out of the layout and
    /// the pictures only they name let go. Her file is her child's name followed by this suffix.
    const char* girlFileSuffix = ".csb";
    /// A girl whose timeline file this station spells its own way.
    StationGirl girlFileException{};
    /// Gets an edge box of the visible area and contact hooks that reject every contact.
    cove::PhysicsWorld* physicsWorld = nullptr;
    /// The root at the design centre with anchor (0.5, 0.5), else as the file has it.
    bool layoutCentred = false;
    /// The root is added at `layoutZ` when built, or on entry right after the exit dialog.
    int layoutZ = 0;
    bool layoutOnEntry = false;
    /// The layout's button that leads on, lowered by `nextDrop` (null: the piece "next").
    const char* nextChild = nullptr;
    float nextDrop = 0;
    /// Put on the layer at the end of build(), and by enter(); new emitters of both are made by build().
    std::vector<SetupPiece> built = {};
    std::vector<SetupPiece> entered = {};
    /// On entry the exit dialog comes before the ad overlay, or after it.
    bool exitDialogFirst = true;
    /// The "lens" look looped, or played once.
    bool lensLooped = false;
    /// As the entering transition finishes: this sound, then the `entry` beats.
    const char* startSound = nullptr;
    std::vector<SetupCue> entry = {};
};

/// The set-up of one station's layer, held by the station.
class StationSetup {
public:
    /// Builds the set-up on `layer` (a cove::Layer that is also a loadAd): the texture cache
    /// emptied, the physics, the tilt listener, a swallowing touch listener calling the layer's
    /// handlers (a cancel is an end where it has none of its own), the cover, layout, girl and `built`.
    template <class L>
    void build(L& layer, StationSetupDef def) {
        listen(layer, layer, std::move(def));
        touchListener_ = listenToTouches(&layer);
        lay();
    }
    /// A station's onEntered: the exit dialog and the ad overlay, the layout (when added on entry),
    /// `entered`, the layer's own, then `idle` attached (pointing at `next`, away while hintHand() shows).
    void enter(IdleHint* idle = nullptr, IdleHint::NextUseful next = {});
    /// A station's onTransitionFinished: the layer's own, then the start sound, the beats, the lens
    /// loop, the rounds.
    void begin();

    /// A photo of the station (takePhoto): her face open-eyed in it, the idle hand hidden with `hide`,
    /// and its copy sliding into the capture button when `toCamera`.
    void photo(std::vector<std::string> sounds, std::vector<cove::Node*> hide, bool toCamera, PhotoDone done) const;

    /// The piece `key`, null when there is none.
    cove::Node* piece(const char* key) const;
    cove::Emitter* emitter(const char* key) const;

    cove::PhysicsWorld* physicsWorld() const { return def_.physicsWorld; }
    cove::TouchHandler* touchListener() const { return touchListener_; }
    exitMenu* exitDialog() const { return exitDialog_; }
    cove::Node* layoutRoot() const { return layoutRoot_; }
    cove::TimelineAction* layoutTimeline() const { return layoutTimeline_; }
    const StationGirl& girl() const { return girl_; }
    cove::Node* girlNode() const { return girlNode_; }
    /// "Breathing", looped; the looks on the second one beside it.
    cove::TimelineAction* girlTimeline() const { return girlTimeline_; }
    cove::TimelineAction* lensTimeline() const { return lensTimeline_; }
    cove::Sprite* homeButton() const { return dynamic_cast<cove::Sprite*>(piece("home")); }
    cove::Sprite* captureButton() const { return dynamic_cast<cove::Sprite*>(piece("capture")); }
    cove::Node* nextButton() const { return nextButton_; }
    cove::Sprite* hintHand() const { return hintHand_; }

private:
    void listen(cove::Layer& layer, loadAd& station, StationSetupDef def);
    void lay();
    void put(const std::vector<SetupPiece>& pieces);

    StationSetupDef def_;
    cove::Layer* layer_ = nullptr;
    loadAd* station_ = nullptr;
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
    const IdleHint* idle_ = nullptr;
    /// Every piece by its key, in the order put; new emitters of `entered` wait here unplaced.
    std::vector<std::pair<std::string, cove::Node*>> pieces_;
};

/// A salon station's layer: its set-up entered (the idle hand pointing at the station's
/// nextUseful()) as the layer is entered, and begun as its entering transition finishes.
template <class Station>
class SalonStation : public cove::Layer, public loadAd {
public:
    void onEntered() override {
        setup_.enter(&idle_, [this] { return static_cast<const Station*>(this)->nextUseful(); });
    }
    void onTransitionFinished() override { setup_.begin(); }
    const StationSetup& setup() const { return setup_; }
    /// The hand that points at nextUseful() after five seconds without a touch.
    const IdleHint& idleHint() const { return idle_; }

protected:
    StationSetup setup_;
    IdleHint idle_;
};

/// What a station's touch does before its steps see it: the idle trail jumps to the finger, and
/// the home and next buttons leave for `home` or `next`. Whether the touch left the station.
bool leftByButtons(cove::Node& layer, Music& station, const StationSetup& setup, cove::Vec2 p, RoadStop home,
                   RoadStop next);
/// The layout's emitters "p2" to "p5" (see SetupPiece::layoutEmitter), and the idle "trail".
std::vector<SetupPiece> layoutBursts();
SetupPiece idleTrail();
/// Joins lists of pieces in order (for a station that adds its own to a shared list).
std::vector<SetupPiece> joinPieces(std::initializer_list<std::vector<SetupPiece>> lists);

}  // namespace velvet
