/*
 * Builds a station's layer from its StationSetupDef and drives it in three stages. build() runs
 * listen() and then lay(), which loads the layout, picks the girl and puts the `built` pieces;
 * enter() adds the dialog, the ad and the `entered` pieces; begin() starts the sound, the entry
 * beats, the lens loop and the emitter rounds. The stages must come in that order, as each uses
 * pointers the one before has stored. Buttons and emitters meet in `pieces_`, where piece() and
 * emitter() find them by key for touches, photos and rounds.
 */
#include "game/stations/station_setup.h"

#include <cstring>
#include <unordered_set>

#include "engine/actions/action.h"
#include "engine/layout/layout.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/sprite.h"
#include "game/app/layout_lookup.h"
#include "game/app/services.h"
#include "game/promotion/exit_menu.h"

namespace velvet {

namespace {
const cove::PhysicsMaterial kEdgeMaterial{.density = 0.1f, .restitution = 0.5f, .friction = 0.5f};
constexpr float kEdgeBorder = 3;
constexpr const char* kLens = "lens";
// The lens loop waits 2 s before each look and 4 s after it, so looks start at 2, 8, 14 s and so
// on.
constexpr float kLensFirst = 2, kLensRest = 4;

constexpr int kDefaultGirl = 3;
// Indexed by the stored choice minus one, not by the digit in the name: choice 1 is "char2".
// Reordering the row changes which girl a saved choice shows.
constexpr const char* kGirlChildren[] = {"char2", "char1", "char5", "char4", "char3"};

// The pictures sprites under `n` name, each into `other` when under a girl that is not shown,
// else into `shown`.
void pictureNames(const cove::Node& n, const std::string& girl, bool inOther, std::unordered_set<std::string>& other,
                  std::unordered_set<std::string>& shown) {
    // Only the children are looked at, so the starting node's own picture is not collected. Once a
    // branch belongs to another girl, everything below it does too, whatever its names.
    for (const auto& c : n.children()) {
        bool under = inOther;
        if (!under && c->name() != girl)
            for (const char* name : kGirlChildren) under = under || c->name() == name;
        if (auto* sprite = dynamic_cast<const cove::Sprite*>(c.get()); sprite && !sprite->image().empty())
            (under ? other : shown).insert(sprite->image());
        pictureNames(*c, girl, under, other, shown);
    }
}

// Lets the texture cache go of the pictures only the girls other than `girl` show (pictures any
// other node of `layoutRoot` names are kept).
void releaseOtherGirls(cove::Node* layoutRoot, const std::string& girl) {
    cove::TextureCache* textures = runtime().services().textures;
    if (!layoutRoot || !textures) return;
    std::unordered_set<std::string> other, shown;
    pictureNames(*layoutRoot, girl, false, other, shown);
    std::vector<std::string> unused;
    // A picture found in both sets is still needed by a node outside the other girls, so only
    // names missing from `shown` are released.
    for (const std::string& name : other)
        if (!shown.count(name)) unused.push_back(name);
    textures->release(unused);
}

// One endless round of `e` (see SweepRoute).
void runSweep(cove::Emitter* e, const SweepRoute& r) {
    using namespace cove::act;
    // Without `parkFirst` the first round sets off from where put() left the emitter; later rounds
    // set off from `parked`.
    if (r.parkFirst) e->setPosition(r.parked);
    const cove::Vec2 parked = r.parked;
    // A round lasts 2 s of waiting, 4 s of moves and `rest`: 11 s for a rest of 5. `parked` is
    // captured by value because the callback runs long after this function has returned.
    e->runAction(forever(sequence({wait(2), call([e] { e->start(); }), moveTo(1, r.path[0]), moveTo(1, r.path[1]),
                                   moveTo(1, r.path[2]), moveTo(1, r.path[3]), call([e, parked] {
                                       e->stop();
                                       e->setPosition(parked);
                                   }),
                                   wait(r.rest)})));
}

}  // namespace

bool leftByButtons(cove::Node& layer, Music& station, const StationSetup& setup, cove::Vec2 p, RoadStop home,
                   RoadStop next) {
    cove::Emitter* trail = setup.emitter("trail");
    // The station's pieces must include an emitter with the key "trail", such as the one
    // idleTrail() describes.
    trail->setPosition(p);
    trail->start();
    bool homeHit = toolHit(setup.homeButton(), p);
    // Home is tested first and wins where the two boxes overlap. A button that is null counts as
    // not hit.
    if (!homeHit && !toolHit(setup.nextButton(), p)) return false;
    leaveStation(layer, station, homeHit ? home : next);
    return true;
}

std::vector<SetupPiece> layoutBursts() {
    return {SetupPiece::layoutEmitter("p2"), SetupPiece::layoutEmitter("p3"), SetupPiece::layoutEmitter("p4"),
            SetupPiece::layoutEmitter("p5")};
}

SetupPiece idleTrail() {
    // The piece keeps only the route's address, which begin() reads later, so a route must outlive
    // the set-up's start; this one is a namespace constant.
    return SetupPiece::emitter("trail", "particles/moveParticle.plist", kStationCentre, kStationEffectZ,
                               &kIdleTrailRoute);
}

std::vector<SetupPiece> joinPieces(std::initializer_list<std::vector<SetupPiece>> lists) {
    std::vector<SetupPiece> all;
    // Duplicates are kept, and for a repeated key piece() returns the first one put.
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

void StationSetup::listen(cove::Layer& layer, loadAd& station, StationSetupDef def) {
    def_ = std::move(def);
    layer_ = &layer;
    station_ = &station;
    // Emptied before lay() loads this station's pictures, so the clearing cannot drop any of them.
    if (auto* textures = runtime().services().textures) textures->clear();
    if (def_.physicsWorld) {
        cove::Node* edges = cove::Node::create();
        edges->setPhysicsBody(cove::PhysicsBody::createEdgeBox(cove::kDesignSize, kEdgeMaterial, kEdgeBorder));
        // The node stands at the middle of the design area so that the edge box, centred on it,
        // follows the area's borders.
        edges->setPosition(cove::kDesignSize.width / 2, cove::kDesignSize.height / 2);
        layer.addChild(edges);
        // The edge box is the world's only body: every contact is rejected all the same.
        auto* contacts = cove::ContactHandler::create();
        contacts->onBegin = [](cove::Contact&) { return false; };
        contacts->onPreSolve = [](cove::Contact&) { return false; };
        contacts->onPostSolve = [](cove::Contact&) {};
        runtime().input().addForNode(contacts, &layer);
    }
    // The accelerometer is switched on, and its readings change nothing.
    auto* tilt = cove::TiltHandler::create();
    tilt->onTilt = [](const cove::Acceleration&) {};
    runtime().input().addForNode(tilt, &layer);
}

void StationSetup::lay() {
    // The black cover over the top edge.
    cove::Sprite* cover = cove::Sprite::create("black.png");
    // Anchored at its bottom left corner and placed at y 960, the cover reaches upwards from the
    // top edge. Its z-order of 20 keeps it over pieces at the default 1 and 6.
    cover->setAnchor({0, 0});
    cover->setScale(9.8f, 10);
    cover->setPosition(0, 960);
    layer_->addChild(cover, 20);
    // These emitters wait in `pieces_` without a parent, so emitter() finds them before enter()
    // runs; put() then places the same object instead of making a second one.
    for (const SetupPiece& p : def_.entered)
        if (p.kind == SetupPiece::Kind::Emitter) pieces_.emplace_back(p.key, cove::Emitter::create(p.file));

    int chosen = settings().getInt("selecChar", kDefaultGirl);
    // A stored value outside 1..5 falls back to the default: 7 becomes 3, index 2, "char5".
    girl_.child = kGirlChildren[(chosen >= 1 && chosen <= 5 ? chosen : kDefaultGirl) - 1];
    // An exception left at its default has an empty child name and matches no girl, so the file is
    // name plus suffix, as in "char5.csb".
    girl_.file =
        girl_.child == def_.girlFileException.child ? def_.girlFileException.file : girl_.child + def_.girlFileSuffix;
    std::vector<std::string> others;
    for (const char* name : kGirlChildren)
        if (girl_.child != name) others.emplace_back(name);
    layoutRoot_ = cove::loadLayout(def_.layout, others);
    if (def_.layoutCentred) {
        layoutRoot_->setPosition(kStationCentre);
        layoutRoot_->setAnchor({0.5f, 0.5f});
    }
    // With `layoutOnEntry` the root stays off the layer until enter() adds it, though its
    // timelines are set up here already.
    if (!def_.layoutOnEntry) layer_->addChild(layoutRoot_, def_.layoutZ);
    layoutTimeline_ = cove::loadTimeline(def_.layout);
    layoutRoot_->runAction(layoutTimeline_);
    layoutTimeline_->gotoFrameAndPause(0);

    // Breathing on one timeline, the looks on a second one of the same file beside it (a play
    // replaces what its timeline plays, so a look on the breathing one would freeze her).
    girlNode_ = layoutChild(layoutRoot_, girl_.child.c_str());
    girlTimeline_ = cove::loadTimeline(girl_.file);
    lensTimeline_ = cove::loadTimeline(girl_.file);
    if (girlNode_) {
        girlNode_->runAction(girlTimeline_);
        girlTimeline_->gotoFrameAndPause(0);
        girlTimeline_->play("Breathing", true);
        girlNode_->runAction(lensTimeline_);
        girlNode_->setVisible(true);
    }
    releaseOtherGirls(layoutRoot_, girl_.child);

    if (def_.nextChild) {
        nextButton_ = layoutChild(layoutRoot_, def_.nextChild);
        // Relative to the position in the layout file: a button at y 100 with a drop of 20 ends at
        // 80.
        nextButton_->setPosition(nextButton_->position() - cove::Vec2{0, def_.nextDrop});
    }
    // Comes last because layout emitters are looked up in `layoutRoot_`, which must be loaded by
    // then.
    put(def_.built);
}

void StationSetup::put(const std::vector<SetupPiece>& list) {
    using Kind = SetupPiece::Kind;
    // Among pieces of equal z-order, a later entry is drawn over an earlier one.
    for (const SetupPiece& p : list) {
        switch (p.kind) {
            case Kind::Button: {
                cove::Sprite* b = cove::Sprite::create(p.file);
                b->setName(p.key);
                b->setPosition(p.at);
                layer_->addChild(b, p.z);
                pieces_.emplace_back(p.key, b);
                // A button named by `nextChild` takes precedence; otherwise the piece keyed "next"
                // is used. strcmp compares the text, where == would compare addresses.
                if (!def_.nextChild && std::strcmp(p.key, "next") == 0) nextButton_ = b;
                break;
            }
            case Kind::SoundButton: station_->addSoundButton(p.at, layer_); break;
            case Kind::Hint:
                hintHand_ = cove::Sprite::create(p.file);
                hintHand_->setPosition(p.at);
                // The bob starts while the hand is hidden, so showing it later needs only its
                // visibility changed. The hand is reached through hintHand(), not piece().
                station_->shakeNodeEase(hintHand_, 0, p.bobY, p.bobSeconds);
                hintHand_->setVisible(false);
                layer_->addChild(hintHand_, p.z);
                break;
            case Kind::Emitter:
            case Kind::LayoutEmitter: {
                cove::Emitter* e = nullptr;
                if (p.kind == Kind::LayoutEmitter) {
                    e = layoutEmitter(layoutRoot_, p.key);
                    // Recorded even when the layout has no such emitter; lookups by this key then
                    // give null.
                    pieces_.emplace_back(p.key, e);
                } else if (!(e = emitter(p.key))) {  // made already when it is put on entry
                    e = cove::Emitter::create(p.file);
                    pieces_.emplace_back(p.key, e);
                }
                // Out of the layout's tree (or new), onto the layer: above everything there.
                if (e) {
                    e->setPosition(p.at);
                    layer_->addChild(e, p.z);
                    // Placed but silent: an emitter with a route is started by its round, the
                    // others by the station.
                    e->stop();
                }
                break;
            }
        }
    }
}

void StationSetup::enter(IdleHint* idle, IdleHint::NextUseful next) {
    if (def_.exitDialogFirst) exitDialog_ = addExitDialog(layer_);
    if (def_.layoutOnEntry) layer_->addChild(layoutRoot_, def_.layoutZ);
    station_->loadInterAd(layer_, nullptr);
    if (!def_.exitDialogFirst) exitDialog_ = addExitDialog(layer_);
    put(def_.entered);
    // The qualified call skips the virtual override. SalonStation::onEntered() calls enter(), so a
    // plain call would recurse without end.
    layer_->cove::Layer::onEntered();
    // Attached after put(), since the hand may be one of the `entered` pieces.
    if (idle) idle->attach(*layer_, *station_, std::move(next), hintHand_);
    // Kept for photo(), so `idle` must live as long as photos can be taken.
    idle_ = idle;
}

void StationSetup::photo(std::vector<std::string> sounds, std::vector<cove::Node*> hide, bool toCamera,
                         PhotoDone done) const {
    // `hide` is this call's own copy, so the caller's list does not gain the hand.
    if (idle_) hide.push_back(idle_->hand());
    takePhoto(*layer_, *station_,
              {.sounds = std::move(sounds),
               .hide = std::move(hide),
               .face = lensTimeline_,
               .camera = toCamera ? captureButton() : nullptr},
              std::move(done));
}

void StationSetup::begin() {
    layer_->cove::Layer::onTransitionFinished();
    using namespace cove::act;
    if (def_.startSound) station_->playEffect(def_.startSound, false);
    // Waits add up: cues with `after` 1 and 2 fire at 1 s and 3 s, and a cue without `then` only
    // lengthens the pause. The beats run on the layer, so leaveStation() stops them.
    if (!def_.entry.empty()) {
        std::vector<cove::Action*> beats;
        for (const SetupCue& cue : def_.entry) {
            beats.push_back(wait(cue.after));
            if (cue.then) beats.push_back(call(cue.then));
        }
        layer_->runAction(sequence(beats));
    }
    layer_->runAction(forever(sequence({wait(kLensFirst), call([this] {
                                            // lay() runs the lens timeline only on a girl it
                                            // found, so without her the loop just keeps waiting.
                                            if (girlNode_) lensTimeline_->play(kLens, def_.lensLooped);
                                        }),
                                        wait(kLensRest)})));
    // Both lists are searched because a routed emitter may stand in either; a piece without a
    // route or emitter is passed over.
    for (const auto& list : {&def_.built, &def_.entered})
        for (const SetupPiece& p : *list)
            if (cove::Emitter* e = p.route ? emitter(p.key) : nullptr) runSweep(e, *p.route);
}

cove::Node* StationSetup::piece(const char* key) const {
    // Compares text, so a key need not be the same pointer that was put.
    for (const auto& [name, node] : pieces_)
        if (name == key) return node;
    return nullptr;
}

// Null also when the key belongs to something other than an emitter, such as a button.
cove::Emitter* StationSetup::emitter(const char* key) const { return dynamic_cast<cove::Emitter*>(piece(key)); }

}  // namespace velvet
